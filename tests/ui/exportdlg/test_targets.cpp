// The export dialog's list of targets: targets added, ticked and renamed there are stored with
// the database, an export goes to every ticked one or to none of them, and a database that
// keeps one target keeps its bytes.

#include "QtText.h"
#include "Support.h"
#include "ui/ExportDlg.h"

#include "sitedb/UserStore.h"
#include "userdb/UserList.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvane;
using namespace testsupport;

namespace {

// A plain-text database whose first target is a local file.
struct TTargets {
    TTargets() {
        List.Add("alice", "a1");
        List.PassType = TPasswordsType::ptPlainText;
        First(List)->PassFile = Dir.File("first");
    }
    // Adds a target through the dialog's Add button, its file or store typed as its address.
    static void Add(TfrmExportUser& dialog, TScriptedModals& modals, const std::string& name,
                    const std::string& file) {
        modals.OnDialog = [name](QDialog& asked) {
            auto* input = qobject_cast<QInputDialog*>(&asked);
            if (input == nullptr) return int(QDialog::Rejected);
            input->setTextValue(QString::fromStdString(name));
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(Find<QPushButton>(dialog, "btnAddTarget"), Qt::LeftButton);
        Find<QLineEdit>(dialog, "edtAddress")->setText(QString::fromStdString(file));
    }
    static void Tick(TfrmExportUser& dialog, int row, bool ticked) {
        Find<QListWidget>(dialog, "lstTargets")
            ->item(row)
            ->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    // Exports and waits for the end; whether the dialog closed.
    static bool Export(TfrmExportUser& dialog) {
        dialog.show();
        QTest::mouseClick(Find<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        WaitUntil([&] { return !dialog.IsBusy(); }, 10000);
        return WaitUntil([&] { return !dialog.isVisible(); }, 500);
    }
    TTempDir Dir;
    TUserList List;
    TScriptedModals Modals;
};

} // namespace

TEST(ExportTargets, OneTargetKeepsTheDatabasesBytesAndAddedOnesAreStored) {
    TTargets t;
    const uint32_t before = t.List.Fingerprint();
    {
        TfrmExportUser dialog(t.List);
        dialog.SaveSettings();
    }
    EXPECT_EQ(t.List.Fingerprint(), before) << "one target: nothing new is written";
    {
        // Edited, another target chosen, and closed without saving (Cancel): nothing stays.
        TfrmExportUser dialog(t.List);
        Find<QLineEdit>(dialog, "edtAddress")
            ->setText(QString::fromStdString(t.Dir.File("edited")));
        TTargets::Add(dialog, t.Modals, "web9", t.Dir.File("ninth"));
    }
    EXPECT_EQ(t.List.Fingerprint(), before) << "cancelled: the database is as it was";

    TfrmExportUser dialog(t.List);
    TTargets::Add(dialog, t.Modals, "web2", t.Dir.File("second"));
    TTargets::Tick(dialog, 1, false);
    // Back on the first target, its fields are its own again.
    Find<QListWidget>(dialog, "lstTargets")->setCurrentRow(0);
    EXPECT_EQ(Str(Find<QLineEdit>(dialog, "edtAddress")->text()), t.Dir.File("first"));
    dialog.SaveSettings();
    ASSERT_EQ(t.List.Targets.size(), 2u);
    const TTargetSettings web2 = SettingsOf(t.List.Targets[1]);
    EXPECT_EQ(web2.Name, "web2");
    EXPECT_EQ(web2.PassFile, t.Dir.File("second"));
    EXPECT_FALSE(web2.Enabled) << "not ticked: left out of exports";

    // A name that is taken is refused.
    TTargets::Add(dialog, t.Modals, "default", t.Dir.File("third"));
    ASSERT_FALSE(t.Modals.Boxes.empty());
    EXPECT_TRUE(t.Modals.Boxes.back().Text.contains(QStringLiteral("default")));
    EXPECT_EQ(Find<QListWidget>(dialog, "lstTargets")->count(), 2);

    // The first one removed, the next takes its place as the database's own settings.
    Find<QListWidget>(dialog, "lstTargets")->setCurrentRow(0);
    QTest::mouseClick(Find<QPushButton>(dialog, "btnRemoveTarget"), Qt::LeftButton);
    EXPECT_EQ(Str(Find<QLineEdit>(dialog, "edtAddress")->text()), t.Dir.File("second"));
    EXPECT_FALSE(Find<QPushButton>(dialog, "btnRemoveTarget")->isEnabled()) << "the only one";
    dialog.SaveSettings();
    EXPECT_EQ(First(t.List)->PassFile, t.Dir.File("second"));
    EXPECT_EQ(First(t.List)->Name, "web2");
    EXPECT_EQ(t.List.Targets.size(), 1u);
}

// Every ticked target gets the new file, or (one of them failing) none does, and the dialog
// says what each one holds. A store among them gets the users, with the same hashes as the file.
TEST(ExportTargets, AnExportGoesToEveryTickedTargetOrToNone) {
    struct TCase {
        const char* Name;
        bool SecondFails; // its folder does not exist
        bool FirstTicked;
        bool Store; // the second target is a database table
    };
    for (const TCase& c :
         {TCase{"both", false, true, false}, TCase{"second alone", false, false, false},
          TCase{"second fails", true, true, false}, TCase{"a store", false, true, true}}) {
        SCOPED_TRACE(c.Name);
        TTargets t;
        if (c.Store) t.List.PassType = TPasswordsType::ptSHA512;
        WriteWholeFile(t.Dir.File("first"), "old\r\n");
        const std::string second = c.Store         ? "sqlite:" + t.Dir.File("auth.db")
                                   : c.SecondFails ? t.Dir.File("missing/second")
                                                   : t.Dir.File("second");
        TfrmExportUser dialog(t.List);
        TTargets::Add(dialog, t.Modals, "web2", second);
        TTargets::Tick(dialog, 0, c.FirstTicked);
        const bool closed = TTargets::Export(dialog);
        EXPECT_EQ(closed, !c.SecondFails)
            << (t.Modals.Boxes.empty() ? std::string() : Str(t.Modals.Boxes.back().Text));
        const std::string first = ReadWholeFile(t.Dir.File("first"));
        if (c.Store) {
            ASSERT_EQ(t.List.Targets.size(), 2u);
            const TTargetSettings stored = SettingsOf(t.List.Targets[1]);
            EXPECT_EQ(stored.StoreUrl, second);
            EXPECT_FALSE(stored.ExportToFile);
            TStoreSettings settings = *ParseStoreUrl(second);
            settings.Owner = stored.StoreOwner;
            const std::vector<TStoredUser> rows = OpenUserStore(settings)->Read();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].Login, "alice");
            EXPECT_EQ("alice:" + rows[0].Hash + "\r\n", first) << "the same hash in both";
            continue;
        }
        const bool firstNew = c.FirstTicked && !c.SecondFails;
        EXPECT_EQ(first, firstNew ? "alice:a1\r\n" : "old\r\n");
        if (!c.SecondFails) {
            EXPECT_EQ(ReadWholeFile(second), "alice:a1\r\n");
            EXPECT_FALSE(dialog.Outcome().Confirmation.isEmpty()) << "each target's outcome";
        } else {
            ASSERT_FALSE(t.Modals.Boxes.empty());
            EXPECT_TRUE(t.Modals.Boxes.back().Text.contains(QStringLiteral("web2")))
                << Str(t.Modals.Boxes.back().Text);
        }
    }
}

// Two databases whose store targets were made here, on one SQLite file: each keeps its own
// users there, and neither export takes the other's rows for its own.
TEST(ExportTargets, TwoDatabasesOnOneStoreKeepTheirOwnUsers) {
    TTempDir shared;
    const std::string store = "sqlite:" + shared.File("auth.db");
    const char* const logins[] = {"alice", "bob"};
    std::string owners[2];
    for (int i = 0; i < 2; ++i) {
        TTargets t; // one database at a time: each answers its own dialogs
        t.List.PassType = TPasswordsType::ptSHA512;
        t.List.Users(0).Login = logins[i];
        TfrmExportUser dialog(t.List);
        TTargets::Add(dialog, t.Modals, "site", store);
        ASSERT_TRUE(TTargets::Export(dialog))
            << (t.Modals.Boxes.empty() ? std::string() : Str(t.Modals.Boxes.back().Text));
        ASSERT_EQ(t.List.Targets.size(), 2u);
        owners[i] = SettingsOf(t.List.Targets[1]).StoreOwner;
        EXPECT_TRUE(owners[i].starts_with("quorvane-")) << owners[i];
    }
    EXPECT_NE(owners[0], owners[1]);
    for (int i = 0; i < 2; ++i) {
        TStoreSettings settings = *ParseStoreUrl(store);
        settings.Owner = owners[i];
        const std::vector<TStoredUser> rows = OpenUserStore(settings)->Read();
        ASSERT_EQ(rows.size(), 1u) << owners[i];
        EXPECT_EQ(rows[0].Login, logins[i]);
    }
}

// What the command line refuses for a target, the dialog refuses too, before anything is kept
// or written: a second target on the first one's file (when the export is asked for), a password
// in a store's address (as it is typed: Export stays off, and the line under it says why).
TEST(ExportTargets, ASecondTargetOnTheSameFileOrAPasswordInAnAddressIsRefused) {
    const struct {
        const char* Name;
        bool Store;
        const char* Says;
    } cases[] = {
        {"same file", false, "default and web2 both write"},
        {"password in the address", true, "--password-stdin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTargets t;
        const uint32_t before = t.List.Fingerprint();
        TfrmExportUser dialog(t.List);
        TTargets::Add(dialog, t.Modals, "web2",
                      c.Store ? "postgresql://web:SECRET@127.0.0.1:1/site" : t.Dir.File("first"));
        EXPECT_NE(Find<QPushButton>(dialog, "btnExport")->isEnabled(), c.Store);
        EXPECT_FALSE(TTargets::Export(dialog));
        QString said = Find<QLabel>(dialog, "lblAddressHint")->text();
        if (!c.Store) {
            ASSERT_FALSE(t.Modals.Boxes.empty());
            said = t.Modals.Boxes.back().Text;
        }
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.Says))) << Str(said);
        EXPECT_FALSE(said.contains(QStringLiteral("SECRET"))) << Str(said);
        EXPECT_EQ(t.List.Fingerprint(), before) << "nothing kept";
        EXPECT_FALSE(std::filesystem::exists(t.Dir.File("first"))) << "nothing written";
    }
}

// An address an earlier version stored with its password in it: the dialog does not show the
// password, and keeps the address as it was while it is left as it is.
TEST(ExportTargets, AStoredAddressIsShownWithoutItsPassword) {
    TTargets t;
    First(t.List)->ExportToFile = false;
    First(t.List)->StoreUrl =
        "postgresql://web:SECRET@127.0.0.1:1/site?password=SECRET&sslmode=require";
    First(t.List)->StoreOwner = "site";
    const uint32_t before = t.List.Fingerprint();
    TfrmExportUser dialog(t.List);
    EXPECT_EQ(Str(Find<QLineEdit>(dialog, "edtAddress")->text()),
              "postgresql://web@127.0.0.1:1/site?sslmode=require");
    dialog.SaveSettings();
    EXPECT_EQ(t.List.Fingerprint(), before);
}

// The program that reads a target's file is chosen from a list, with only the forms it reads;
// the export writes the file in its syntax, keeps the choice with the database and shows it
// again; a mode a store cannot take is refused before anything is written.
TEST(ExportTargets, ATargetsProgramFormAndModeAreChosenKeptAndUsed) {
    TTargets t;
    t.List.PassType = TPasswordsType::ptMD5;
    const std::string lb = t.Dir.File("lb.cfg");
    {
        TfrmExportUser dialog(t.List);
        TTargets::Add(dialog, t.Modals, "lb", lb);
        auto* consumer = Find<QComboBox>(dialog, "cbxConsumer");
        consumer->setCurrentIndex(consumer->findData(QStringLiteral("haproxy")));
        auto* form = Find<QComboBox>(dialog, "cbxTargetForm");
        QStringList offered;
        for (int i = 0; i < form->count(); ++i)
            offered << form->itemData(i).toString();
        EXPECT_EQ(offered,
                  QStringList({QString(), QStringLiteral("plain"), QStringLiteral("bcrypt"),
                               QStringLiteral("sha256"), QStringLiteral("sha512")}));
        form->setCurrentIndex(form->findData(QStringLiteral("sha512")));
        Find<QLineEdit>(dialog, "edtMode")->setText(QStringLiteral("0640"));
        ASSERT_TRUE(TTargets::Export(dialog))
            << (t.Modals.Boxes.empty() ? std::string() : Str(t.Modals.Boxes.back().Text));
    }
    const std::string written = ReadWholeFile(lb);
    EXPECT_TRUE(written.starts_with("userlist lb\n")) << written;
    EXPECT_NE(written.find("user alice password $6$"), std::string::npos) << written;
    EXPECT_EQ(std::filesystem::status(lb).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    ASSERT_EQ(t.List.Targets.size(), 2u);
    EXPECT_EQ(t.List.Targets[1].Option("consumer"), "haproxy");
    EXPECT_EQ(t.List.Targets[1].Option("format"), "sha512");
    {
        // Shown again as chosen; a mode on a store is refused, nothing kept.
        TfrmExportUser dialog(t.List);
        Find<QListWidget>(dialog, "lstTargets")->setCurrentRow(1);
        EXPECT_EQ(Find<QComboBox>(dialog, "cbxConsumer")->currentData().toString(),
                  QStringLiteral("haproxy"));
        EXPECT_EQ(Find<QComboBox>(dialog, "cbxTargetForm")->currentData().toString(),
                  QStringLiteral("sha512"));
        EXPECT_EQ(Find<QLineEdit>(dialog, "edtMode")->text(), QStringLiteral("0640"));
        Find<QLineEdit>(dialog, "edtMode")->setText(QStringLiteral("9"));
        EXPECT_FALSE(TTargets::Export(dialog));
        ASSERT_FALSE(t.Modals.Boxes.empty());
        EXPECT_TRUE(t.Modals.Boxes.back().Text.contains(QStringLiteral("is no file mode")))
            << Str(t.Modals.Boxes.back().Text);
    }
    EXPECT_EQ(t.List.Targets[1].Option("mode"), "0640");
}
