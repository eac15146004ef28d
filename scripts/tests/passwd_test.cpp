// The lock password setting and the "Password" dialog that guards the
// second parameter table.
#include "scripts/passwd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "params/tests/tab_form.h"
#include "platform/settings.h"
#include "scripts/lock_password.h"
#include "tests/support/link_bench.h"

namespace scripts {
namespace {

// Reads the whole file into a string, so a test can search the stored settings text for a plain
// password.
std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are built in declaration order: the temporary directory first, then the settings store
// inside it, then the lock that reads that store, so each test starts with no settings file.
struct LockTest : ::testing::Test {
  testsupport::LinkTempDir dir;
  platform::SettingsStore settings{dir.path()};
  LockPassword lock{settings};
};

TEST_F(LockTest, ShippedPasswordWorksUntilChanged) {
  const struct {
    const char* typed;
    bool ok;
  } cases[] = {
      {"RJ418", true}, {"rj418", false}, {"RJ418 ", false}, {" RJ418", false},
      {"RJ41", false}, {"", false},      {"RJ4180", false},
  };
  // Matching is exact: a different case, a leading or trailing space, one character short, one
  // character extra or an empty entry all fail.
  for (const auto& c : cases) EXPECT_EQ(lock.Matches(c.typed), c.ok) << '"' << c.typed << '"';
  // Checking the shipped password only reads; the settings file is still not created.
  EXPECT_FALSE(std::filesystem::exists(settings.file()));
}

TEST_F(LockTest, ChangedPasswordIsStoredOnlyAsASaltedHash) {
  ASSERT_TRUE(lock.Change("Secret-42"));
  EXPECT_TRUE(lock.Matches("Secret-42"));
  EXPECT_FALSE(lock.Matches("RJ418"));
  EXPECT_FALSE(lock.Matches("secret-42"));

  const std::string first = settings.GetSetting(kLockSection, kLockKey);
  EXPECT_EQ(FileText(settings.file()).find("Secret-42"), std::string::npos);
  EXPECT_TRUE(first.starts_with("sha256$"));
  // The record is 104 characters: the 7-character "sha256$" tag, 32 hex digits for a 16-byte salt,
  // one '$' separator, and 64 hex digits for a 32-byte digest.
  EXPECT_EQ(first.size(), 7 + 32 + 1 + 64u);

  // The same password again gets a fresh salt.
  ASSERT_TRUE(lock.Change("Secret-42"));
  const std::string second = settings.GetSetting(kLockSection, kLockKey);
  // Each Change draws a new salt, so storing the same password twice gives two different records.
  EXPECT_NE(second, first);
  EXPECT_TRUE(lock.Matches("Secret-42"));

  // The record is the hash of salt and password.
  const std::string salt_hex = second.substr(7, 32);
  std::string salt;
  // Turns each pair of hex digits back into one byte, so Record can be called with the raw salt;
  // "4a" becomes the byte 0x4A.
  for (std::size_t i = 0; i < salt_hex.size(); i += 2)
    salt += static_cast<char>(std::stoi(salt_hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(LockPassword::Record(salt, "Secret-42"), second);
}

// A damaged setting opens nothing, not even with the shipped password.
TEST_F(LockTest, UnreadableSettingMatchesNothing) {
  const std::string good = LockPassword::Record("0123456789abcdef", "RJ418");
  ASSERT_TRUE(settings.SaveSetting(kLockSection, kLockKey, good));
  ASSERT_TRUE(lock.Matches("RJ418"));
  // Bad records, in order: empty, bare text with no tag, a wrong tag, a digest short by two
  // digits, an empty salt field, and two non-hex characters inside the salt.
  for (const std::string& bad :
       {std::string(), std::string("RJ418"), "md5" + good.substr(6),
        good.substr(0, good.size() - 2), "sha256$$" + good.substr(good.rfind('$') + 1),
        good.substr(0, 10) + "zz" + good.substr(12)}) {
    ASSERT_TRUE(settings.SaveSetting(kLockSection, kLockKey, bad));
    EXPECT_FALSE(lock.Matches("RJ418")) << bad;
    // An empty entry must not match a damaged record either.
    EXPECT_FALSE(lock.Matches("")) << bad;
  }
}

// The window with the parameter tabs and the dialog installed for them.
struct DialogTest : ::testing::Test {
  // The first target tab is selected before any test, so a click on the second target tab is what
  // brings up the password dialog.
  DialogTest() {
    Install_passwd(bench.forms, settings, form);
    form.Show();
    form.SSTab1.UserClickTab(params::kTabTarget1);
  }
  passwd& dlg() { return bench.forms.Get<passwd>(); }
  // What the operator does while the dialog is up.
  void While_Open(std::function<void(passwd&)> act) {
    // The action is queued on the loop and runs while the modal dialog pumps it, that is, inside
    // the tab click that opens the dialog; the assertion fails the test if the dialog is not modal
    // by then.
    bench.loop->Post([this, act] {
      ASSERT_TRUE(dlg().IsModal());
      act(dlg());
    });
  }

  testsupport::LinkTempDir dir;
  platform::SettingsStore settings{dir.path()};
  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
};

TEST_F(DialogTest, WrongEntryStaysOpenThenRightEntryOpensTheTab) {
  While_Open([this](passwd& d) {
    EXPECT_EQ(d.Caption(), "Password");
    EXPECT_EQ(d.txtPassword.PasswordChar(), "*");
    d.txtPassword.UserType("rj418");
    d.cmdOK.UserClick();
    ASSERT_EQ(bench.boxes.shown.size(), 1u);
    EXPECT_EQ(bench.boxes.shown[0].text, "Invalid Password, try again!");
    EXPECT_EQ(bench.boxes.shown[0].style, platform::kMbExclamation);
    EXPECT_EQ(bench.boxes.shown[0].title, "Login");
    EXPECT_TRUE(d.IsShown());
    EXPECT_TRUE(d.txtPassword.HasFocus());
    // The whole five-character wrong entry is selected after the refusal, so the next typing
    // replaces it instead of appending.
    EXPECT_EQ(d.txtPassword.SelLength(), 5);
    d.txtPassword.UserType("RJ418");  // replaces the selected text
    d.cmdOK.UserClick();
  });
  form.SSTab1.UserClickTab(params::kTabTarget2);
  EXPECT_FALSE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().LoginSucceeded);
  EXPECT_EQ(form.SSTab1.Tab(), params::kTabTarget2);
  EXPECT_EQ(bench.state.Tab3_Open, 1);
}

TEST_F(DialogTest, EnterPressesOkAndNothingOfTheTableShowsBeforeIt) {
  While_Open([this](passwd& d) {
    // The tab is up behind the box, its table is not.
    EXPECT_FALSE(form.FUNC8_1(0).EffectiveVisible());
    EXPECT_FALSE(form.FUNC8_1_CHR(8).EffectiveVisible());
    d.txtPassword.UserType("wrong");
    d.txtPassword.UserKeyPress(13);
    ASSERT_EQ(bench.boxes.shown.size(), 1u);
    EXPECT_EQ(bench.boxes.shown[0].text, "Invalid Password, try again!");
    EXPECT_TRUE(d.IsShown());
    // Key code 13 is Enter: it acts as OK and adds no character to the text.
    EXPECT_EQ(d.txtPassword.Text(), "wrong");  // Enter typed nothing
    EXPECT_FALSE(form.FUNC8_1(0).EffectiveVisible());
    d.txtPassword.UserType("RJ418");
    d.txtPassword.UserKeyPress(13);
  });
  form.SSTab1.UserClickTab(params::kTabTarget2);
  EXPECT_TRUE(dlg().LoginSucceeded);
  EXPECT_EQ(form.SSTab1.Tab(), params::kTabTarget2);
  EXPECT_TRUE(form.FUNC8_1(0).EffectiveVisible());

  // Refused: the table comes back for the next time, the tab does not open.
  bench.state.Tab3_Open = 0;
  // Returning to the first tab lets the next click on the second tab ask for the password again.
  form.SSTab1.UserClickTab(params::kTabTarget1);
  While_Open([](passwd& d) { d.cmdCancel.UserClick(); });
  form.SSTab1.UserClickTab(params::kTabTarget2);
  EXPECT_EQ(form.SSTab1.Tab(), params::kTabTarget1);
  // After a refusal the table's frame is visible again, ready for the next opening.
  EXPECT_TRUE(form.Frame14.Visible());
}

TEST_F(DialogTest, CancelOrCloseKeepsTheTabShutAndAsksAgain) {
  const std::function<void(passwd&)> ways[] = {
      [](passwd& d) { d.cmdCancel.UserClick(); },
      [](passwd& d) { d.UserClose(); },
      [](passwd& d) {
        // Right password typed but not confirmed.
        d.txtPassword.UserType("RJ418");
        d.cmdCancel.UserClick();
      },
      [](passwd& d) {
        d.txtPassword.UserType("RJ418");
        EXPECT_TRUE(d.UserEscape());
      },
  };
  // Counts the openings, so a way whose dialog never opened cannot pass unnoticed.
  int shown = 0;
  for (const auto& way : ways) {
    While_Open([&](passwd& d) {
      ++shown;
      // Each opening starts with an empty password box, whatever was typed in the last one.
      EXPECT_EQ(d.txtPassword.Text(), "");
      // Unplaced, the view opens it over the window that asked.
      EXPECT_EQ(d.Owner(), &form);
      EXPECT_EQ(d.Left(), 0);
      EXPECT_EQ(d.Top(), 0);
      way(d);
    });
    form.SSTab1.UserClickTab(params::kTabTarget2);
    EXPECT_FALSE(dlg().LoginSucceeded);
    EXPECT_EQ(form.SSTab1.Tab(), params::kTabTarget1);
    EXPECT_EQ(bench.state.Tab3_Open, 0);
  }
  EXPECT_EQ(shown, static_cast<int>(std::size(ways)));
  EXPECT_TRUE(bench.boxes.shown.empty());
}

TEST_F(DialogTest, ChangedPasswordReplacesTheShippedOne) {
  ASSERT_TRUE(LockPassword(settings).Change("N3w!"));
  While_Open([](passwd& d) {
    d.txtPassword.UserType("RJ418");
    d.cmdOK.UserClick();
    d.txtPassword.UserType("N3w!");
    d.cmdOK.UserClick();
  });
  form.SSTab1.UserClickTab(params::kTabTarget2);
  // The single box comes from the shipped password, which is refused once a changed one is stored.
  EXPECT_EQ(bench.boxes.shown.size(), 1u);
  EXPECT_EQ(bench.state.Tab3_Open, 1);
}

}  // namespace
}  // namespace scripts
