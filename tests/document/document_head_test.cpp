/*
 * Pins down which version strings and slide counts pass as a document head: a table goes through
 * the predicate, then the throwing check is called directly and its LoadError inspected.
 */
#include "document/document_head.h"

#include <gtest/gtest.h>

#include <string>

#include "document/load_error.h"

namespace lumen {
namespace {

TEST(DocumentHead, OnlyTheAuthoringToolsVersionStringsPass) {
  struct Case {
    std::u16string text;
    bool accepted;
  };
  const Case cases[] = {
      {u"ORV v 4.0.0", true}, {u"ORV v 3.5", true},        {u"ORV v 10", true},
      {u"", false},           {u"ORV", false},             {u"ORV v ", false},
      {u"ORV v 4..0", false}, {u"ORV v 4.0.", false},      {u"ORV v .4", false},
      {u"orv v 4.0.0", false}, {u"ORV v 4.0.0 beta", false}, {u"MZ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(IsDocumentVersionString(c.text), c.accepted);
  }
}

TEST(DocumentHead, AShowWithoutSlidesIsNoDocument) {
  EXPECT_NO_THROW(CheckDocumentHead(u"ORV v 4.0.0", 1));
  try {
    // Both arguments are bad here, and the detail must name the missing slides, not the empty
    // version.
    CheckDocumentHead(u"", 0);
    // Runs only if nothing was thrown.
    ADD_FAILURE() << "accepted";
  } catch (const LoadError& e) {
    EXPECT_EQ(e.Code(), kErrMediaLoad);
    EXPECT_EQ(e.Detail(), "the document holds no slides");
  }
  EXPECT_THROW(CheckDocumentHead(u"ORV", 3), LoadError);
}

}  // namespace
}  // namespace lumen
