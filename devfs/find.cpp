/*
 * A Find dialog that filters what is typed into upper-case name characters and enables Find only
 * while the trimmed text is not blank. On Find it rebuilds the tree window's folder tree with a
 * folder or file filter. The tree window's Find_History keeps the last ten texts, newest first.
 * Form_Load fills the list from it up to the first empty entry, and every Find moves its text to
 * the front.
 */
#include "devfs/find.h"

#include "common/text.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"

namespace devfs {

namespace {

constexpr int kKeyEsc = 27;
constexpr int kKeyEnter = 13;
constexpr int kKeyBack = 8;
constexpr const char* kQim = ".QIM";

// Called after lower case has been raised, so only upper-case letters are listed; backspace passes
// too.
bool Name_Key(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == kKeyBack ||
         key == '-' || key == '_' || key == '.' || key == '?' || key == '*' || key == '[' ||
         key == ']' || key == '!';
}

}  // namespace

frmFind::frmFind(platform::FormRegistry& forms, mainwin::Application& app, frmTreeView& tree)
    : Form(forms, "frmFind"), app_(app), tree_(tree) {
  SetCaption("Find");
  Move(0, 0, 4695, 2475);
  SetKeyPreview(true);
  Label1.SetCaption("Find What:");
  Label1.Move(120, 180, 1095, 255);
  cmbFind.Move(1260, 120, 3195, 315);
  Frame1.SetCaption("Select");
  Frame1.Move(120, 600, 2655, 1215);
  optFolderFile(0).SetCaption("Folder");
  optFolderFile(1).SetCaption("File");
  for (int i : {0, 1}) {
    optFolderFile(i).SetContainer(Frame1);
    optFolderFile(i).Move(240, 300 + 420 * i, 1935, 255);
  }
  cmdFindOK.SetCaption("Find");
  cmdFindOK.Move(3120, 720, 1335, 375);
  cmdFindCancel.SetCaption("Cancel");
  cmdFindCancel.SetCancel(true);
  cmdFindCancel.Move(3120, 1260, 1335, 375);

  cmbFind.OnChange = [this] { cmbFind_Change(); };
  cmbFind.OnClick = [this] { cmbFind_Click(); };
  cmdFindOK.OnClick = [this] { cmdFindOK_Click(); };
  cmdFindCancel.OnClick = [this] { cmdFindCancel_Click(); };
}

void frmFind::Form_Load() {
  for (const std::string& text : tree_.Find_History) {
    if (text.empty()) break;
    cmbFind.AddItem(text);
  }
  optFolderFile(0).SetValue(true);
  cmdFindOK.SetEnabled(false);
}

void frmFind::Find_Enable() { cmdFindOK.SetEnabled(!common::Trim(cmbFind.Text()).empty()); }

void frmFind::cmbFind_Change() { Find_Enable(); }

void frmFind::cmbFind_Click() { Find_Enable(); }

void frmFind::cmbFind_KeyPress(int& key_ascii) {
  if (key_ascii >= 'a' && key_ascii <= 'z') key_ascii = key_ascii - 'a' + 'A';
  if (Name_Key(key_ascii)) return;
  key_ascii = 0;
  Beep();
}

void frmFind::Form_KeyPress(int& key_ascii) {
  if (key_ascii == kKeyEsc) {
    key_ascii = 0;
    Unload();
    return;
  }
  if (key_ascii == kKeyEnter) {
    key_ascii = 0;
    if (cmdFindOK.Enabled()) cmdFindOK_Click();
    return;
  }
  if (!cmbFind.HasFocus()) return;
  // Typing 'a' gives 'A', which differs from the typed key, so 'A' is appended at the end of the
  // text and the key is swallowed. Backspace is never appended.
  const int typed = key_ascii;
  cmbFind_KeyPress(key_ascii);
  // The box would type what the operator typed, so a changed character is
  // put in here instead.
  if (key_ascii != 0 && key_ascii != typed && key_ascii != kKeyBack) {
    cmbFind.SetText(cmbFind.Text() + static_cast<char>(key_ascii));
    key_ascii = 0;
  }
}

void frmFind::cmdFindCancel_Click() { Unload(); }

bool frmFind::Find_Apply() {
  int filter = optFolderFile(0).Value() ? 0 : 1;
  // A folder pattern of five or more characters that already ends in ".QIM" is kept, while "AB*"
  // becomes "AB*.QIM". File patterns are never changed.
  std::string pattern = common::Trim(cmbFind.Text());
  // Module folders of the one-level device end in ".QIM".
  if (filter == 0 && (pattern.size() <= 4 || common::Right(pattern, 4) != kQim)) pattern += kQim;
  if (app_.images().Dev_Gen == 1) tree_.Folder_Tree_Disp(filter, pattern);
  return true;
}

void frmFind::cmdFindOK_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Find_Apply();
  const std::string text = cmbFind.Text();
  std::array<std::string, 10>& history = tree_.Find_History;
  // i stops at the text's slot, or at the last slot when the text is absent, and slots 0 to i-1
  // shift down by one. With A, B, C first and the text C, the front becomes C, A, B; a new text
  // drops the tenth entry.
  std::size_t i = 0;
  while (i < history.size() - 1 && history[i] != text) ++i;
  for (std::size_t j = i; j >= 1; --j) history[j] = history[j - 1];
  history[0] = text;
  tree_.Label1.SetCaption("View : " + text + " " +
                          (optFolderFile(0).Value() ? "(Folder)" : "(File)"));
  SetMousePointer(platform::kPointerDefault);
  Unload();
}

}  // namespace devfs
