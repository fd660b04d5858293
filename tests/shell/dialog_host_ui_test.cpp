// The pieces every dialog runs on: the stack of open dialogs, input
// latching, SDL event translation, mnemonic labels and the slider's arithmetic.
#include <SDL.h>
#include <gtest/gtest.h>

#include "dialog_ui_test_support.h"
#include "shell/dialogs/dialog.h"
#include "shell/dialogs/dialog_widgets.h"
#include "shell/dialogs/dialog_windows.h"
#include "shell/dialogs/message_box_dialog.h"

namespace lumen {
namespace {

using testing_support::DialogMatchesGolden;
using testing_support::OpenHeadless;

// A dialog with one button that opens a message box, counting what it is told.
class ProbeDialog final : public Dialog {
 public:
  // Title doubles as the probe's identity: OnChildEnded records a child by the string its own
  // Title returns.
  std::string Title() const override { return "Probe"; }
  DialogSize Size() const override { return {200, 80}; }
  void OnOpen() override { ++opened; }
  void Draw() override {
    // PushButton returns true in the frame the press takes effect, so the child is opened from
    // inside the parent's own Draw. A dialog stack therefore has to cope with a new dialog
    // arriving while the one below it is still being drawn.
    if (PushButton(Controls(), kOpenButton, "&Open", ImVec2(10, 10), ImVec2(80, DialogControlHeight()))) {
      OpenChild(std::make_unique<MessageBoxDialog>("Child", "Hello", MessageIcon::None));
    }
  }
  // Stores the title as a string of its own rather than keeping the reference, so the record stays
  // readable after the child is gone. The two vectors grow in step: entry n of both belongs to the
  // nth child that ended.
  void OnChildEnded(Dialog& child, DialogResult result) override {
    endedChildren.push_back(child.Title());
    childResults.push_back(result);
  }

  // Shared by Draw and the tests: a click is addressed by this id, so both must use the same
  // constant.
  static constexpr int kOpenButton = 100;
  int opened = 0;
  std::vector<std::string> endedChildren;
  std::vector<DialogResult> childResults;
};

// Walks one stack through open, cancel, reopen, OK and the end of the root, so each step depends
// on the state the previous one left.
TEST(DialogStack, OpensAndClosesChildrenAndTellsTheParent) {
  auto root = std::make_unique<ProbeDialog>();
  // Taken before the move, because ownership then passes to the headless host. The pointer stays
  // usable to the end of the test since the root remains on the stack even after it has ended.
  ProbeDialog* probe = root.get();
  auto dialogs = OpenHeadless(std::move(root));
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(probe->opened, 1);
  EXPECT_EQ(dialogs->Depth(), 1u);
  // The label was given as "&Open"; the recorded control text has the marker removed.
  EXPECT_EQ(dialogs->Top().Control(ProbeDialog::kOpenButton)->text, "Open");

  ASSERT_TRUE(dialogs->Click(ProbeDialog::kOpenButton));
  ASSERT_EQ(dialogs->Depth(), 2u);
  EXPECT_EQ(dialogs->Top().Title(), "Child");
  // Two dialogs are open and neither has ended, so an update has nothing to report.
  EXPECT_EQ(dialogs->Stack().Update(), DialogStack::Change::None);
  // Keys go to the top dialog only: Escape closes the child and leaves the probe open.
  dialogs->PressKey(DialogKey::Escape);
  EXPECT_EQ(dialogs->Depth(), 1u);
  EXPECT_EQ(probe->endedChildren, std::vector<std::string>{"Child"});
  // Escape was not handled by any code in the child's test setup, yet the parent is told Cancel,
  // the same result as an explicit refusal.
  EXPECT_EQ(probe->childResults, std::vector<DialogResult>{DialogResult::Cancel});
  EXPECT_FALSE(dialogs->Finished());

  ASSERT_TRUE(dialogs->Click(ProbeDialog::kOpenButton));
  ASSERT_TRUE(dialogs->Click(kIdOk));
  // The list still begins with the Cancel from the first child; the OK click appends to it.
  EXPECT_EQ(probe->childResults, (std::vector<DialogResult>{DialogResult::Cancel, DialogResult::Ok}));

  // A control the top dialog did not draw cannot be clicked.
  EXPECT_FALSE(dialogs->Click(12345));
  // The probe is on top again, so this Escape ends the root itself and with it the whole stack.
  dialogs->PressKey(DialogKey::Escape);
  EXPECT_TRUE(dialogs->Finished());
  EXPECT_EQ(dialogs->Result(), DialogResult::Cancel);
  EXPECT_EQ(dialogs->Stack().Update(), DialogStack::Change::None) << "the root stays when it ends";
}

TEST(DialogStack, MessageBoxSizesItselfToItsText) {
  struct BoxCase {
    const char* golden;
    MessageIcon icon;
    std::string text;
  };
  // The short text must come first, since each box is compared with the height of the one before.
  // The second text has a run of 400 letters without a space, far too wide for 480, so breaking at
  // spaces alone would not fit it. A null golden skips the picture comparison.
  const BoxCase cases[] = {
      {"message_box_error", MessageIcon::Error, "Could not find any compatible Direct3D devices."},
      {nullptr, MessageIcon::Information, std::string(400, 'x') + " " + std::string(10, 'y')},
  };
  // Zero lets the first box pass with any positive height.
  int previousHeight = 0;
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.text.size());
    auto dialogs = OpenHeadless(std::make_unique<MessageBoxDialog>("Lumen Scene", c.text, c.icon));
    ASSERT_TRUE(dialogs);
    const DialogSize size = dialogs->TopSize();
    EXPECT_GE(size.width, 260);
    EXPECT_LE(size.width, 480);
    EXPECT_GT(size.height, previousHeight) << "a longer text needs a taller box";
    previousHeight = size.height;
    const ControlInfo* text = dialogs->Top().Control(kIdMessageText);
    const ControlInfo* ok = dialogs->Top().Control(kIdOk);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(text->rect.right, static_cast<float>(size.width));
    // Text above the button and button inside the box: together with the width check this shows
    // that the computed size really holds both controls.
    EXPECT_LE(text->rect.bottom, ok->rect.top);
    EXPECT_LE(ok->rect.bottom, static_cast<float>(size.height));
    if (c.golden) {
      EXPECT_TRUE(DialogMatchesGolden(*dialogs, c.golden));
    }
  }
}

// Press and release arrive before any frame has run. The held state ends up false, and the latched
// press is what still tells the dialog about the click.
TEST(DialogInput, PressesLastOneFrameEvenWhenReleasedAtOnce) {
  DialogInput input;
  input.SetMouseButton(0, true);
  input.SetMouseButton(0, false);
  input.SetKey(DialogKey::Enter, true);
  input.SetKey(DialogKey::Enter, false);
  EXPECT_FALSE(input.mouseDown[0]);
  EXPECT_TRUE(input.mousePressed[0]);
  EXPECT_TRUE(input.keyPressed[static_cast<int>(DialogKey::Enter)]);
  input.wheel = 2;
  input.text = "a";
  // Ends the latches: presses, wheel and text belong to one frame, and would act again in the next
  // if they survived.
  input.EndFrame();
  EXPECT_FALSE(input.mousePressed[0]);
  EXPECT_FALSE(input.keyPressed[static_cast<int>(DialogKey::Enter)]);
  EXPECT_EQ(input.wheel, 0);
  EXPECT_TRUE(input.text.empty());
  // Held keys stay down across frames; unknown buttons are ignored.
  input.SetKey(DialogKey::Down, true);
  input.EndFrame();
  EXPECT_TRUE(input.keyDown[static_cast<int>(DialogKey::Down)]);
  // No expectation follows these two calls; they just have to be accepted without doing harm.
  input.SetMouseButton(7, true);
  input.SetKey(DialogKey::Count, true);
}

TEST(DialogInput, SdlEventsBecomeDialogInput) {
  DialogInput input;
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 40;
  event.motion.y = 25;
  // The return value says whether the event was turned into dialog input; the window and quit
  // events at the end of this test give false.
  EXPECT_TRUE(TranslateSdlEvent(event, input));
  EXPECT_TRUE(input.mouseInside);
  EXPECT_EQ(input.mouseX, 40);
  EXPECT_EQ(input.mouseY, 25);

  // SDL_Event is a union, so it is zeroed before each new kind of event to keep fields of the last
  // one from showing through.
  event = SDL_Event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the right button 3, while DialogInput keeps it at index 1.
  event.button.button = SDL_BUTTON_RIGHT;
  event.button.x = 7;
  event.button.y = 9;
  EXPECT_TRUE(TranslateSdlEvent(event, input));
  EXPECT_TRUE(input.mouseDown[1]);
  EXPECT_TRUE(input.mousePressed[1]);
  // The button event carries its own position, so a press counts at the right place even without a
  // motion event before it.
  EXPECT_EQ(input.mouseX, 7);
  event.type = SDL_MOUSEBUTTONUP;
  EXPECT_TRUE(TranslateSdlEvent(event, input));
  EXPECT_FALSE(input.mouseDown[1]);

  event = SDL_Event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = 1;
  // A flipped wheel reports its direction reversed, so y 1 has to come out as -1.
  event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_TRUE(TranslateSdlEvent(event, input));
  EXPECT_EQ(input.wheel, -1);

  struct KeyCase {
    SDL_Keycode sdl;
    DialogKey key;
  };
  const KeyCase keys[] = {{SDLK_TAB, DialogKey::Tab},         {SDLK_LEFT, DialogKey::Left},
                          {SDLK_RIGHT, DialogKey::Right},     {SDLK_UP, DialogKey::Up},
                          {SDLK_DOWN, DialogKey::Down},       {SDLK_PAGEUP, DialogKey::PageUp},
                          {SDLK_PAGEDOWN, DialogKey::PageDown}, {SDLK_HOME, DialogKey::Home},
                          {SDLK_END, DialogKey::End},         {SDLK_SPACE, DialogKey::Space},
                          {SDLK_RETURN, DialogKey::Enter},    {SDLK_KP_ENTER, DialogKey::KeypadEnter},
                          {SDLK_ESCAPE, DialogKey::Escape},   {SDLK_BACKSPACE, DialogKey::Backspace},
                          {SDLK_DELETE, DialogKey::Delete}};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(SDL_GetKeyName(k.sdl));
    // A fresh input for each key, so the count of held keys below can be exactly one.
    DialogInput keyInput;
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = k.sdl;
    event.key.keysym.mod = KMOD_LSHIFT;
    EXPECT_TRUE(TranslateSdlEvent(event, keyInput));
    EXPECT_TRUE(keyInput.keyDown[static_cast<int>(k.key)]);
    EXPECT_TRUE(keyInput.shift);
    EXPECT_FALSE(keyInput.ctrl);
    int down = 0;
    for (bool d : keyInput.keyDown) down += d ? 1 : 0;
    EXPECT_EQ(down, 1);
    event.type = SDL_KEYUP;
    event.key.keysym.mod = KMOD_NONE;
    EXPECT_TRUE(TranslateSdlEvent(event, keyInput));
    EXPECT_FALSE(keyInput.keyDown[static_cast<int>(k.key)]);
    // EndFrame has not run, so the press outlives the release.
    EXPECT_TRUE(keyInput.keyPressed[static_cast<int>(k.key)]);
    EXPECT_FALSE(keyInput.shift);
    // Shift+Tab typed quickly is over before the frame: the press keeps its Shift.
    EXPECT_TRUE(keyInput.shiftAtPress);
  }

  // Alt with a letter is a mnemonic (lower case); without Alt it is not.
  for (const bool alt : {true, false}) {
    DialogInput keyInput;
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_m;
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    EXPECT_TRUE(TranslateSdlEvent(event, keyInput));
    // Zero stands for no mnemonic.
    EXPECT_EQ(keyInput.mnemonic, alt ? 'm' : 0);
  }

  event = SDL_Event{};
  event.type = SDL_TEXTINPUT;
  // Two bytes outside ASCII, which must arrive unchanged and together.
  std::snprintf(event.text.text, sizeof event.text.text, "%s", "\xc3\xa9");
  EXPECT_TRUE(TranslateSdlEvent(event, input));
  EXPECT_EQ(input.text, "\xc3\xa9");

  event = SDL_Event{};
  event.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(TranslateSdlEvent(event, input));
  event.type = SDL_QUIT;
  EXPECT_FALSE(TranslateSdlEvent(event, input));
}

TEST(DialogWidgets, MnemonicMarkersAreNotShown) {
  struct LabelCase {
    const char* label;
    const char* shown;
  };
  // A doubled marker yields one visible "&", and a lone one at the end disappears without reading
  // past the string.
  const LabelCase cases[] = {{"&Help", "Help"},
                             {"Display &nothing on this monitor", "Display nothing on this monitor"},
                             {"Fish && Chips", "Fish & Chips"},
                             {"No marker", "No marker"},
                             {"Trailing&", "Trailing"},
                             {"", ""}};
  for (const LabelCase& c : cases) EXPECT_EQ(StripMnemonic(c.label), c.shown) << c.label;
}

TEST(DialogWidgets, TrackbarPositionFollowsThePointer) {
  struct PointerCase {
    float y;
    int position;
  };
  // Travel from y 100 (position 0) to y 300 (position 100).
  const PointerCase cases[] = {{100, 0}, {300, 100}, {200, 50}, {162, 31}, {50, 0}, {999, 100}, {102, 1}};
  for (const PointerCase& c : cases) EXPECT_EQ(TrackbarPositionAt(c.y, 100, 300, 0, 100), c.position) << c.y;
  // Top and bottom are equal here, so a plain division by the travel would divide by zero; the
  // lowest position is returned instead.
  EXPECT_EQ(TrackbarPositionAt(150, 100, 100, 0, 100), 0) << "no travel";
  // With a range of 10 to 20, halfway along gives 10 + 5, so the minimum has to be added back.
  EXPECT_EQ(TrackbarPositionAt(200, 100, 300, 10, 20), 15);
}

}  // namespace
}  // namespace lumen
