/*
 * Turns one dialog into pixels: ImGui state is prepared per canvas, input is copied in, the dialog
 * draws its controls, and the resulting draw lists go to OpenGL. Create sets up context, keys,
 * style and font before the renderer. Measure may run before the first frame, so it readies the
 * font itself. ImGui works on one global current context, so Create, Measure, Frame and the
 * destructor each select their own before touching anything else. Frame also hands the Alt letter
 * to the widget code, whose state is shared by all canvases.
 */
#include "shell/dialogs/dialog_canvas.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include "platform/font_face.h"
#include "shell/dialogs/dialog_widgets.h"

namespace lumen {
namespace {

// Channels run from 0 to 255 and are scaled to ImGui's 0 to 1, so 240 becomes about 0.94.
ImVec4 Rgb(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

// A light, classic dialog look: grey face, white fields, blue selection.
void ApplyDialogStyle(ImGuiStyle& style) {
  // Fills the whole colour table first; the entries set below override it, and colours not listed
  // keep the light theme's value.
  ImGui::StyleColorsLight(&style);
  style.WindowPadding = ImVec2(4, 4);  // pop-up lists; the dialog window itself has none
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.FramePadding = ImVec2(7, 4);
  style.FrameBorderSize = 1;
  style.FrameRounding = 2;
  style.ItemSpacing = ImVec2(8, 6);
  style.ItemInnerSpacing = ImVec2(6, 4);
  style.PopupBorderSize = 1;
  style.PopupRounding = 0;
  style.GrabRounding = 2;
  style.TabRounding = 2;
  style.TabBorderSize = 1;
  style.ScrollbarSize = 15;
  style.ScrollbarRounding = 2;
  // BeginDisabled multiplies the alpha by this, which is how the widgets grey out controls without
  // separate colours.
  style.DisabledAlpha = 0.45f;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = Rgb(0, 0, 0);
  c[ImGuiCol_TextDisabled] = Rgb(109, 109, 109);
  c[ImGuiCol_WindowBg] = Rgb(240, 240, 240);
  c[ImGuiCol_PopupBg] = Rgb(255, 255, 255);
  c[ImGuiCol_Border] = Rgb(173, 173, 173);
  c[ImGuiCol_BorderShadow] = Rgb(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = Rgb(255, 255, 255);
  c[ImGuiCol_FrameBgHovered] = Rgb(255, 255, 255);
  c[ImGuiCol_FrameBgActive] = Rgb(255, 255, 255);
  c[ImGuiCol_CheckMark] = Rgb(0, 0, 0);
  c[ImGuiCol_SliderGrab] = Rgb(0, 122, 217);
  c[ImGuiCol_SliderGrabActive] = Rgb(0, 84, 153);
  c[ImGuiCol_Button] = Rgb(225, 225, 225);
  c[ImGuiCol_ButtonHovered] = Rgb(229, 241, 251);
  c[ImGuiCol_ButtonActive] = Rgb(204, 228, 247);
  c[ImGuiCol_Header] = Rgb(204, 232, 255);
  c[ImGuiCol_HeaderHovered] = Rgb(229, 243, 255);
  c[ImGuiCol_HeaderActive] = Rgb(204, 232, 255);
  c[ImGuiCol_Tab] = Rgb(225, 225, 225);
  c[ImGuiCol_TabHovered] = Rgb(229, 241, 251);
  c[ImGuiCol_TabActive] = Rgb(250, 250, 250);
  // Copied after the two tab colours are set, so tabs look the same whether or not their window
  // has the focus.
  c[ImGuiCol_TabUnfocused] = c[ImGuiCol_Tab];
  c[ImGuiCol_TabUnfocusedActive] = c[ImGuiCol_TabActive];
  c[ImGuiCol_Separator] = Rgb(173, 173, 173);
  c[ImGuiCol_NavHighlight] = Rgb(0, 120, 215);
  c[ImGuiCol_ScrollbarBg] = Rgb(240, 240, 240);
  c[ImGuiCol_ScrollbarGrab] = Rgb(205, 205, 205);
  c[ImGuiCol_ScrollbarGrabHovered] = Rgb(166, 166, 166);
  c[ImGuiCol_ScrollbarGrabActive] = Rgb(96, 96, 96);
}

// io.KeysDown indices are DialogKey values.
void MapKeys(ImGuiIO& io) {
  // ImGui finds a key's state by reading KeysDown at the index stored in KeyMap. A DialogKey
  // without a line below would be filled in by Frame but never noticed by ImGui.
  auto map = [&io](ImGuiKey key, DialogKey dialogKey) { io.KeyMap[key] = static_cast<int>(dialogKey); };
  map(ImGuiKey_Tab, DialogKey::Tab);
  map(ImGuiKey_LeftArrow, DialogKey::Left);
  map(ImGuiKey_RightArrow, DialogKey::Right);
  map(ImGuiKey_UpArrow, DialogKey::Up);
  map(ImGuiKey_DownArrow, DialogKey::Down);
  map(ImGuiKey_PageUp, DialogKey::PageUp);
  map(ImGuiKey_PageDown, DialogKey::PageDown);
  map(ImGuiKey_Home, DialogKey::Home);
  map(ImGuiKey_End, DialogKey::End);
  map(ImGuiKey_Space, DialogKey::Space);
  map(ImGuiKey_Enter, DialogKey::Enter);
  map(ImGuiKey_KeyPadEnter, DialogKey::KeypadEnter);
  map(ImGuiKey_Escape, DialogKey::Escape);
  map(ImGuiKey_Backspace, DialogKey::Backspace);
  map(ImGuiKey_Delete, DialogKey::Delete);
}

// The dialog face through fontconfig; ImGui's built-in font when it cannot be loaded.
std::string LoadDialogFont(ImGuiIO& io) {
  FontMatch match;
  if (MatchFontFace(kDialogFontFace, 400, false, &match) && !match.file.empty()) {
    ImFontConfig config;
    // A font file can hold several faces; without the index the first one would be loaded.
    config.FontNo = match.index;
    config.OversampleH = 2;
    config.OversampleV = 1;
    // Whole-pixel glyph advances keep the small text evenly spaced.
    config.PixelSnapH = true;
    if (io.Fonts->AddFontFromFileTTF(match.file.c_str(), kDialogFontPixels, &config)) return match.family;
  }
  io.Fonts->AddFontDefault();
  return {};
}

}  // namespace

std::unique_ptr<DialogCanvas> DialogCanvas::Create(std::string* error) {
  // Owned from the start, so the early return below also destroys the ImGui context.
  std::unique_ptr<DialogCanvas> canvas(new DialogCanvas());
  canvas->context_ = ImGui::CreateContext();
  // CreateContext leaves an already current context in place, so with a second canvas the setup
  // below would otherwise change the first one's settings.
  ImGui::SetCurrentContext(canvas->context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // dialogs keep no layout file
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  MapKeys(io);
  ApplyDialogStyle(ImGui::GetStyle());
  canvas->fontFamily_ = LoadDialogFont(io);
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    if (error) *error = "the ImGui OpenGL 3 renderer could not be set up";
    return nullptr;
  }
  canvas->rendererReady_ = true;
  return canvas;
}

DialogCanvas::~DialogCanvas() {
  if (!context_) return;
  MakeCurrent();
  // Skipped when the renderer's setup failed, as there is nothing to shut down then. The renderer
  // goes before the context because its data hangs on the context.
  if (rendererReady_) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(context_);
}

void DialogCanvas::MakeCurrent() const { ImGui::SetCurrentContext(context_); }

DialogSize DialogCanvas::Measure(const Dialog& dialog) {
  MakeCurrent();
  // Text sizes need the built font as the current one, which otherwise only
  // the first frame sets.
  ImGuiIO& io = ImGui::GetIO();
  if (!io.Fonts->IsBuilt()) io.Fonts->Build();
  // LoadDialogFont adds exactly one font, the dialog face or the built-in one, so entry 0 exists
  // and is the one the frames use.
  ImGui::SetCurrentFont(io.Fonts->Fonts[0]);
  GImGui->FontSize = GImGui->FontBaseSize;  // outside a window SetCurrentFont leaves the size at 0
  return dialog.Size();
}

void DialogCanvas::Frame(Dialog& dialog, const DialogInput& input, DialogSize size, float deltaSeconds) {
  MakeCurrent();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(size.width), static_cast<float>(size.height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // ImGui requires a positive time step; zero or negative values become one sixtieth of a second.
  io.DeltaTime = deltaSeconds > 0 ? deltaSeconds : 1.0f / 60.0f;

  // ImGui reads -FLT_MAX as "no mouse", so nothing stays hovered after the pointer leaves.
  io.MousePos = input.mouseInside ? ImVec2(input.mouseX, input.mouseY) : ImVec2(-FLT_MAX, -FLT_MAX);
  // A press already released again still shows as down for this frame and as up in the next, which
  // ImGui sees as a full click. The keys below work the same way.
  for (int b = 0; b < kDialogMouseButtons; ++b) io.MouseDown[b] = input.mouseDown[b] || input.mousePressed[b];
  io.MouseWheel = input.wheel;
  for (int k = 0; k < kDialogKeyCount; ++k) io.KeysDown[k] = input.keyDown[k] || input.keyPressed[k];
  io.KeyCtrl = input.ctrl;
  io.KeyShift = input.shift || input.shiftAtPress;
  io.KeyAlt = input.alt;
  if (!input.text.empty()) io.AddInputCharactersUTF8(input.text.c_str());
  // Passed on in every frame, also when it is 0, because the widget code keeps the letter until it
  // is replaced; skipping the call would fire the same mnemonic again.
  SetWidgetMnemonic(input.mnemonic);

  // Creates the GL objects on first use, including the font texture, so it must come before the
  // ImGui frame starts.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                      ImGuiWindowFlags_NoScrollWithMouse;
  // Controls are placed in client coordinates, so the dialog window has no padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // Begin stores the padding in the window, so the style can be restored at once and pop-up lists
  // opened by the dialog keep their own padding of 4.
  ImGui::Begin("##dialog", nullptr, kFlags);
  ImGui::PopStyleVar();
  dialog.DrawFrame();
  ImGui::End();
  ImGui::Render();

  // Clearing with the dialog's face colour, after the dialog has drawn but before its draw data is
  // rendered, leaves no stale pixels behind the controls.
  const ImVec4 face = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glViewport(0, 0, size.width, size.height);
  glClearColor(face.x, face.y, face.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace lumen
