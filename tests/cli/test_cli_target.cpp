// quorvane-cli target (show and set where the export goes) and export to servers of every
// protocol: the stored settings, their .udx form, and uploads that need the server's identity
// trusted first.

#include "CliRun.h"
#include "TransportServers.h"
#include "cli/Commands.h"
#include "ftp/ServerTarget.h"
#include "sitedb/UserStore.h"
#include "userdb/UserList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

using namespace quorvane;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class CliTarget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Cli({"create", Db}).Status, 0);
        ASSERT_EQ(Cli({"add", Db, "alice", "--password", "a1"}).Status, 0);
    }
    TTempDir Dir;
    std::string Db = Dir.File("users.udx");
};

TEST_F(CliTarget, UrlsSetProtocolHostPortLoginAndFile) {
    struct TCase {
        std::vector<std::string> Args;
        std::vector<std::string> Lines; // expected among the printed lines
    };
    const std::string key = Dir.File("id_ed25519");
    WriteWholeFile(key, "not read here\n");
    const std::string pin = "sha256//" + std::string(43, 'A') + "=";
    const std::string hostKey = "SHA256:" + std::string(43, 'b');
    const std::vector<TCase> cases = {
        {{"--url", "ftp://ftp.example.org/www/.htpasswd", "--login", "web"},
         {"kind: server", "protocol: FTP", "host: ftp.example.org", "port: 21", "login: web",
          "remote file: www/.htpasswd", "mode: passive"}},
        {{"--url", "ftp://web@ftp.example.org:2121//www/.htpasswd", "--active"},
         {"port: 2121", "login: web", "remote file: /www/.htpasswd", "mode: active",
          "url: ftp://ftp.example.org:2121//www/.htpasswd"}},
        {{"--url", "ftpes://ftp.example.org/.htpasswd", "--login", "web", "--tls-pin", pin},
         {"protocol: FTP over TLS", "port: 21", "tls pin: " + pin}},
        {{"--url", "ftps://ftp.example.org/.htpasswd", "--login", "web"},
         {"protocol: FTP over TLS (implicit)", "port: 990"}},
        {{"--url", "sftp://[::1]:2222/~/site/.htpasswd", "--login", "web", "--key", key,
          "--host-key", hostKey},
         {"protocol: SFTP", "host: ::1", "port: 2222", "remote file: site/.htpasswd",
          "key file: " + key, "host key: " + hostKey}},
        {{"--url", "sftp://web@example.org/var/www/.htpasswd"},
         {"port: 22", "remote file: /var/www/.htpasswd",
          "url: sftp://example.org/var/www/.htpasswd"}},
        // Escapes name bytes of the file; the URL shown escapes them again.
        {{"--url", "ftp://example.org/www/a%20b%3Fc%23d", "--login", "web"},
         {"remote file: www/a b?c#d", "url: ftp://example.org/www/a%20b%3fc%23d"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"target", Db};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TResult set = Cli(args);
        ASSERT_EQ(set.Status, 0) << set.Err;
        const TResult shown = Cli({"target", Db});
        ASSERT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_EQ(shown.Out, set.Out) << "setting prints what it stored";
        for (const std::string& line : c.Lines) {
            EXPECT_THAT(shown.Out, HasSubstr(line + "\n")) << c.Args[1] << "\n" << shown.Out;
        }
        EXPECT_EQ(set.Err.find("in clear") != std::string::npos, c.Args[1].rfind("ftp://", 0) == 0)
            << "plain FTP, and only it, is warned about";
    }
    const TResult file = Cli({"target", Db, "--file", Dir.File("htpasswd")});
    ASSERT_EQ(file.Status, 0) << file.Err;
    EXPECT_EQ(Cli({"target", Db}).Out, "kind: file\nfile: " + Dir.File("htpasswd") + "\n");
}

TEST_F(CliTarget, RefusesWhatCannotWorkAndLeavesTheDatabaseAlone) {
    ASSERT_EQ(Cli({"target", Db, "--url", "sftp://example.org/x", "--login", "web"}).Status, 0);
    const std::string before = ReadWholeFile(Db);
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Input;
    };
    const std::vector<TCase> cases = {
        {{"--url", "http://example.org/x", "--login", "w"}, 1, ""},
        {{"--url", "ftp://example.org/", "--login", "w"}, 1, ""},
        {{"--url", "ftp://exa mple.org/x", "--login", "w"}, 1, ""},
        {{"--url", "ftp://w:pw@example.org/x"}, 1, ""},
        {{"--url", "ftp://example.org/x%0d%0aDELE%20y", "--login", "w"}, 1, ""},
        {{"--url", "ftp://example.org/x?type=i", "--login", "w"}, 1, ""},
        {{"--url", "ftp://example.org/x#frag", "--login", "w"}, 1, ""},
        {{"--login", "w\r\nDELE x"}, 1, ""},
        {{"--password-stdin"}, 1, "pw\rDELE x\n"},
        {{"--password-stdin", "--no-password"}, 2, "pw\n"},
        {{"--passive", "--active"}, 2, ""},
        {{"--tls-pin", "sha256//" + std::string(43, 'A') + "="}, 2, ""}, // not a TLS server
        {{"--host-key", "MD5:aa:bb"}, 2, ""},
        {{"--key", Dir.File("missing")}, 1, ""},
        {{"--file", Dir.File("x"), "--login", "w"}, 2, ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"target", Db};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TResult r = Cli(args, c.Input);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0] << " " << r.Err;
        EXPECT_FALSE(r.Err.empty());
        EXPECT_EQ(ReadWholeFile(Db), before) << c.Args[0];
    }
}

// --option KEY=VALUE sets what the target's kind reads, by its kept name; the kind decides which
// options it has and what a value must look like, and a refusal leaves the database alone.
TEST_F(CliTarget, GenericOptionsAreTheKindsOwn) {
    const std::string pin = "sha256//" + std::string(43, 'A') + "=";
    const std::string hostKey = "SHA256:" + std::string(43, 'b');
    struct TCase {
        std::vector<std::string> Args; // after "target DB add tN"
        int Status;
        std::vector<std::string> Shown; // lines printed (status 0) or in the error (otherwise)
    };
    const std::vector<TCase> cases = {
        {{"--url", "sftp://h/x", "--option", "user=web", "--option", "host-keys=" + hostKey},
         0,
         {"login: web", "host key: " + hostKey}},
        {{"--url", "ftpes://h/x", "--option", "user=web", "--option", "tls-pin=" + pin, "--option",
          "passive=no"},
         0,
         {"tls pin: " + pin, "mode: active"}},
        {{"--url", "sqlite:" + Dir.File("s.db"), "--option", "owner=site"}, 0, {"owner: site"}},
        {{"--file", Dir.File("c"), "--option", "consumer=caddy"}, 0, {"file for: caddy, bcrypt"}},
        // Options of another kind or protocol, named with those the target reads.
        {{"--url", "ftp://h/x", "--login", "w", "--option", "tls-pin=" + pin},
         2,
         {"reads no option tls-pin", "passive"}},
        {{"--url", "sqlite:" + Dir.File("t.db"), "--option", "passive=no"}, 2, {"owner"}},
        {{"--file", Dir.File("d"), "--option", "user=w"}, 2, {"file target reads no option user"}},
        // Values the kind does not take, and what is never an option.
        {{"--url", "ftpes://h/x", "--login", "w", "--option", "tls-pin=sha1//x"}, 2, {"tls-pin"}},
        {{"--url", "sftp://h/x", "--login", "w", "--option", "host-keys=MD5:aa"}, 2, {"host-keys"}},
        {{"--url", "ftp://h/x", "--login", "w", "--option", "passive=maybe"}, 2, {"passive"}},
        {{"--url", "ftp://h/x", "--option", "user=w\r\nDELE x"}, 2, {"user"}},
        {{"--url", "ftp://h/x", "--login", "w", "--option", "password=pw"}, 2, {"secret"}},
        {{"--file", Dir.File("e"), "--option", "mode"}, 2, {"KEY=VALUE"}},
        {{"--file", Dir.File("f"), "--option", "consumer=nobody"}, 1, {"nobody"}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        std::vector<std::string> args{"target", Db, "add", "t" + std::to_string(++n)};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const std::string before = ReadWholeFile(Db);
        const TResult r = Cli(args);
        EXPECT_EQ(r.Status, c.Status) << n << ": " << r.Err;
        for (const std::string& line : c.Shown)
            EXPECT_THAT(c.Status == 0 ? r.Out : r.Err, HasSubstr(line)) << n;
        if (c.Status != 0) {
            EXPECT_EQ(ReadWholeFile(Db), before) << n;
        }
    }
}

TEST_F(CliTarget, PasswordIsStoredButNeverShown) {
    TResult r =
        Cli({"target", Db, "--url", "ftpes://example.org/x", "--login", "web", "--password-stdin"},
            "S3cret-FTP-pw\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("password stored: yes\n"));
    r = Cli({"target", Db});
    EXPECT_THAT(r.Out, Not(HasSubstr("S3cret")));
    TUserList list;
    list.LoadFromFile(Db);
    EXPECT_EQ(First(list)->FtpPass, "S3cret-FTP-pw");
    r = Cli({"target", Db, "--no-password"});
    EXPECT_THAT(r.Out, HasSubstr("password stored: no\n"));
    TUserList after;
    after.LoadFromFile(Db);
    EXPECT_EQ(First(after)->FtpPass, "");
    EXPECT_FALSE(First(after)->FtpStorePass);
}

// A database that uses plain FTP is written exactly as before; the new properties appear only
// for the secure protocols, and go again when the server is plain FTP once more.
TEST_F(CliTarget, PlainFtpDatabasesKeepTheirBytes) {
    for (const char* example : {"new-list.udx", "two-users.udx"}) {
        const std::string path = Dir.File(example);
        fs::copy_file(fs::path("/work/shared/examples") / example, path);
        TUserList list;
        list.LoadFromFile(path);
        const std::string copy = Dir.File(std::string("copy-") + example);
        list.SaveToFile(copy);
        EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(path)) << example;
    }
    ASSERT_EQ(Cli({"target", Db, "--url", "ftp://example.org/x", "--login", "w"}).Status, 0);
    const std::string plain = ReadWholeFile(Db);
    EXPECT_THAT(plain, Not(HasSubstr("FtpProtocol")));
    ASSERT_EQ(Cli({"target", Db, "--url", "sftp://example.org/x", "--host-key",
                   "SHA256:" + std::string(43, 'c')})
                  .Status,
              0);
    const std::string secure = ReadWholeFile(Db);
    EXPECT_THAT(secure, HasSubstr("FtpProtocol = 'sftp'"));
    EXPECT_THAT(secure, HasSubstr("FtpHostKeys = 'SHA256:ccc"));
    TUserList list;
    list.LoadFromFile(Db);
    EXPECT_EQ(First(list)->FtpProtocol, "sftp");
    ASSERT_EQ(Cli({"target", Db, "--url", "ftp://example.org/x"}).Status, 0);
    EXPECT_EQ(ReadWholeFile(Db), plain);
}

// ---------------------------------------------------------------------------------------------
// Export to each kind of server

TEST_F(CliTarget, SftpExportNeedsTheHostKeyTrustedFirst) {
    transporttest::TAsyncSftp server;
    ASSERT_EQ(Cli({"target", Db, "--url", "sftp://" + server.Host() + "/~/htpasswd", "--login",
                   transporttest::TAsyncSftp::kUser, "--password-stdin"},
                  std::string(transporttest::TAsyncSftp::kPassword) + "\n")
                  .Status,
              0);
    // No known_hosts entry anywhere: HOME points at an empty folder.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", Dir.Path().c_str(), 1);
    TResult r = Cli({"export", Db});
    EXPECT_EQ(r.Status, 1);
    const size_t at = r.Err.find("--host-key SHA256:");
    ASSERT_NE(at, std::string::npos) << r.Err;
    EXPECT_THAT(r.Err, HasSubstr("is not known. Its fingerprint is SHA256:"));
    EXPECT_FALSE(fs::exists(server.Root() / "htpasswd"));
    const std::string fingerprint = r.Err.substr(at + 11, 50);
    // Trusted with another key (the server's was rotated, or someone is in between): a CHANGED
    // key, and no advice to trust the one shown.
    const std::string other = "SHA256:" + std::string(43, 'o');
    ASSERT_EQ(Cli({"target", Db, "--host-key", other}).Status, 0);
    r = Cli({"export", Db});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("has CHANGED from the trusted one (" + other + ")"));
    EXPECT_THAT(r.Err, Not(HasSubstr("--host-key"))) << r.Err;
    EXPECT_FALSE(fs::exists(server.Root() / "htpasswd"));
    ASSERT_EQ(Cli({"target", Db, "--host-key", fingerprint}).Status, 0);
    r = Cli({"export", Db});
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadWholeFile(server.Root() / "htpasswd").substr(0, 6), "alice:");
}

// --host-key replaces the trusted keys (a rotated key must not stay trusted), --add-host-key
// adds one, --remove-host-key and --clear-host-keys take them away; stored blank-separated.
TEST_F(CliTarget, TrustedHostKeysAreReplacedAddedRemovedAndCleared) {
    const std::string a = "SHA256:" + std::string(43, 'a');
    const std::string b = "SHA256:" + std::string(43, 'b');
    const std::string c = "SHA256:" + std::string(43, 'c');
    ASSERT_EQ(
        Cli({"target", Db, "--url", "sftp://example.org/x", "--login", "web", "--host-key", a})
            .Status,
        0);
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Keys;
    } steps[] = {
        {{"--add-host-key", b}, 0, {a, b}},
        {{"--host-key", c}, 0, {c}},
        {{"--add-host-key", a}, 0, {c, a}},
        {{"--add-host-key", a}, 0, {c, a}},
        {{"--remove-host-key", c}, 0, {a}},
        {{"--remove-host-key", b}, 1, {a}},
        {{"--host-key", b, "--add-host-key", c}, 2, {a}},
        {{"--clear-host-keys", "--add-host-key", b}, 0, {b}},
        {{"--clear-host-keys"}, 0, {}},
    };
    for (const auto& step : steps) {
        std::vector<std::string> args{"target", Db};
        args.insert(args.end(), step.Args.begin(), step.Args.end());
        const TResult r = Cli(args);
        EXPECT_EQ(r.Status, step.Status) << testing::PrintToString(step.Args) << r.Err;
        std::string lines, stored;
        for (const std::string& key : step.Keys) {
            lines += "host key: " + key + "\n";
            stored += (stored.empty() ? "" : " ") + key;
        }
        const std::string shown = Cli({"target", Db}).Out;
        EXPECT_EQ(shown.substr(std::min(shown.find("host key: "), shown.size())), lines)
            << testing::PrintToString(step.Args);
        TUserList list;
        list.LoadFromFile(Db);
        EXPECT_EQ(First(list)->FtpHostKeys, stored);
    }
    EXPECT_EQ(Cli({"target", Db, "--url", "ftp://example.org/x", "--add-host-key", a}).Status, 2)
        << "host keys are for SFTP servers";
}

TEST_F(CliTarget, TlsExportNeedsTheCertificateTrustedFirst) {
    if (!transporttest::Executable(transporttest::TVsftpd::kBinary)) {
        GTEST_SKIP() << "vsftpd is not installed (scripts/deps.sh installs it)";
    }
    transporttest::TVsftpd server(false);
    ASSERT_EQ(Cli({"target", Db, "--url", "ftpes://" + server.Host() + "/pub/htpasswd", "--login",
                   "anonymous", "--no-password"})
                  .Status,
              0);
    TResult r = Cli({"export", Db, "--server-password-stdin"}, "web@example.org\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("--tls-pin " + server.Pin())) << r.Err;
    EXPECT_FALSE(fs::exists(server.Root() / "htpasswd"));
    ASSERT_EQ(Cli({"target", Db, "--tls-pin", server.Pin()}).Status, 0);
    r = Cli({"export", Db, "--server-password-stdin"}, "web@example.org\n");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadWholeFile(server.Root() / "htpasswd").substr(0, 6), "alice:");
    r = Cli({"export", Db});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("--server-password-stdin"));
}

} // namespace

namespace {

// A store as the target: each export syncs it, and what changed there since this database last
// wrote it stops the export as it does for a file; what is replaced can be put back.
TEST_F(CliTarget, AStoreIsSyncedCheckedAndRestoredLikeAFile) {
    const std::string store = Dir.File("auth.db");
    ASSERT_EQ(Cli({"add", Db, "bob", "--password", "b1"}).Status, 0);
    ASSERT_EQ(Cli({"group", Db, "add", "staff", "alice"}).Status, 0);
    const TResult set = Cli({"target", Db, "--url", "sqlite:" + store});
    ASSERT_EQ(set.Status, 0) << set.Err;
    EXPECT_THAT(set.Out, HasSubstr("kind: store\nurl: sqlite:" + store + "\nowner: quorvane-"));
    TStoreSettings settings = *ParseStoreUrl("sqlite:" + store);
    TUserList list;
    list.LoadFromFile(Db);
    settings.Owner = First(list)->StoreOwner;
    const auto rows = [&] {
        std::string text;
        for (const TStoredUser& user : OpenUserStore(settings)->Read()) {
            text += user.Login + (user.Hash.rfind("$apr1$", 0) == 0 ? " md5" : " ?");
            for (const std::string& group : user.Groups)
                text += " " + group;
            text += "\n";
        }
        return text;
    };
    const struct {
        std::vector<std::string> Before; // a command run first
        std::vector<std::string> Export; // the options of the export
        int Status;
        const char* Says; // on standard output and error
        const char* Rows; // the store after it
    } steps[] = {
        {{}, {}, 0, "", "alice md5 staff\nbob md5\n"},
        {{"delete", Db, "bob"}, {"--dry-run"}, 0, "- bob\n1 removed", "alice md5 staff\nbob md5\n"},
        {{}, {}, 0, "", "alice md5 staff\n"},
        {{"group", Db, "add", "web", "alice"}, {}, 0, "", "alice md5 staff web\n"},
        {{"sqlite3", store, "UPDATE auth_users SET password = 'x'"},
         {},
         1,
         "1 changed there. Nothing was replaced.\n  ~ alice (password changed there)",
         "alice ? staff web\n"},
        {{}, {"--overwrite"}, 0, "replaced what changed there", "alice md5 staff web\n"},
    };
    for (const auto& step : steps) {
        if (!step.Before.empty() && step.Before[0] == "sqlite3") {
            ASSERT_EQ(std::system(
                          ("sqlite3 '" + step.Before[1] + "' \"" + step.Before[2] + "\"").c_str()),
                      0);
        } else if (!step.Before.empty()) {
            ASSERT_EQ(Cli(step.Before).Status, 0);
        }
        std::vector<std::string> args{"export", Db};
        args.insert(args.end(), step.Export.begin(), step.Export.end());
        const TResult r = Cli(args);
        EXPECT_EQ(r.Status, step.Status) << r.Out << r.Err;
        EXPECT_THAT(r.Out + r.Err, HasSubstr(step.Says));
        EXPECT_EQ(rows(), step.Rows) << testing::PrintToString(step.Export);
    }
    // The rows the outside change made were kept, and go back in place.
    const TResult restore = Cli({"restore", Db, "--overwrite"});
    EXPECT_EQ(restore.Status, 0) << restore.Err;
    EXPECT_EQ(rows(), "alice ? staff web\n");
}

// A store synced in a form given for the export is written once: a sync with nothing changed
// keeps every row, and one changed password rewrites that row alone.
TEST_F(CliTarget, AStoreSyncedInAGivenFormIsNotRewrittenWhenNothingChanged) {
    const std::string store = Dir.File("auth.db");
    ASSERT_EQ(Cli({"add", Db, "bob", "--password", "b1"}).Status, 0);
    ASSERT_EQ(Cli({"add", Db, "carol", "--password", "c1"}).Status, 0);
    ASSERT_EQ(Cli({"target", Db, "--url", "sqlite:" + store}).Status, 0);
    const auto sqlite = [this, &store](const std::string& sql) {
        const std::string out = Dir.File("sqlite.out");
        EXPECT_EQ(std::system(("sqlite3 '" + store + "' \"" + sql + "\" > '" + out + "'").c_str()),
                  0)
            << sql;
        return ReadWholeFile(out);
    };
    const struct {
        const char* Passwd;  // a user given a new password first
        const char* Format;  // --format
        const char* Written; // the rows written, as the triggers log them
    } steps[] = {
        {nullptr, "sha512", nullptr}, // the first sync writes every row
        {nullptr, "sha512", ""},      {nullptr, "bcrypt", nullptr}, {nullptr, "bcrypt", ""},
        {nullptr, "sha512", nullptr}, // the store holds bcrypt hashes: each row changes
        {nullptr, "sha512", ""},      {"bob", "sha512", "bob\n"},
    };
    for (const auto& step : steps) {
        if (step.Passwd != nullptr) {
            ASSERT_EQ(Cli({"passwd", Db, step.Passwd, "--password-stdin"}, "fresh\n").Status, 0);
        }
        const TResult r = Cli({"export", Db, "--format", step.Format});
        ASSERT_EQ(r.Status, 0) << step.Format << ": " << r.Out << r.Err;
        if (step.Written != nullptr) {
            EXPECT_EQ(sqlite("SELECT who FROM written ORDER BY who"), step.Written) << step.Format;
        }
        // From the first sync on, every write to the users' table is logged.
        sqlite("CREATE TABLE IF NOT EXISTS written (who TEXT);"
               "CREATE TRIGGER IF NOT EXISTS wi AFTER INSERT ON auth_users BEGIN INSERT INTO "
               "written VALUES (NEW.login); END;"
               "CREATE TRIGGER IF NOT EXISTS wu AFTER UPDATE ON auth_users BEGIN INSERT INTO "
               "written VALUES (NEW.login); END;"
               "CREATE TRIGGER IF NOT EXISTS wd AFTER DELETE ON auth_users BEGIN INSERT INTO "
               "written VALUES (OLD.login); END;"
               "DELETE FROM written;");
    }
}

} // namespace

// Several targets: added, listed, renamed and removed by name; an export goes to every enabled
// one, or to those --target names; mistakes are refused with the database left alone.
TEST_F(CliTarget, SeveralTargetsAreAddedListedRenamedRemovedAndChosen) {
    const std::string a = Dir.File("a.htpasswd"), b = Dir.File("b.htpasswd"),
                      c = Dir.File("c.htpasswd");
    fs::create_directory_symlink(Dir.Path(), Dir.File("alias"));
    const auto table = [](const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows)
            text += row + "\n";
        return text;
    };
    // What --dry-run --json says of one target that holds no file yet.
    const auto preview = [](const std::string& name, const std::string& file) {
        return "{\"name\":\"" + name + "\",\"where\":\"" + file + "\",\"target\":\"" + file +
               "\",\"exists\":false,\"changes\":[{\"change\":\"+\",\"login\":\"alice\"}],"
               "\"added\":1,\"removed\":0,\"changed\":0,\"changedThere\":[],"
               "\"otherLinesThere\":0,\"wouldStop\":false}\n";
    };
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::optional<std::string> Out;    // exactly, when given
        std::vector<std::string> Exported; // the files the step writes
    } steps[] = {
        {{"target", Db, "--file", a}, 0, "kind: file\nfile: " + a + "\n", {}},
        {{"target", Db, "add", "web2", "--file", b},
         0,
         "name: web2\nkind: file\nfile: " + b + "\nenabled: yes\n",
         {}},
        {{"target", Db, "add", "web2", "--file", c}, 1, "", {}},
        // A second target on a file another one writes would make every export fail.
        {{"target", Db, "add", "same", "--file", a}, 1, "", {}},
        {{"target", Db, "add", "same", "--file", Dir.File("alias") + "/./a.htpasswd"}, 1, "", {}},
        {{"target", Db, "--target", "web2", "--file", a}, 1, "", {}},
        {{"target", Db, "add", "bad:name", "--file", c}, 2, "", {}},
        {{"target", Db, "add", "stage"}, 2, "", {}},
        {{"target", Db, "add", "stage", "--file", c, "--disable"}, 0, std::nullopt, {}},
        {{"target", Db},
         0,
         table({"default  file    " + a, "web2     file    " + b,
                "stage    file    " + c + "  (disabled)"}),
         {}},
        {{"export", Db}, 0, "", {a, b}},
        {{"export", Db, "--dry-run", "--json"}, 0, preview("default", a) + preview("web2", b), {}},
        {{"export", Db, "--target", "stage", "--target", "web2"}, 0, "", {c, b}},
        {{"target", Db, "rename", "web2", "web"}, 0, std::nullopt, {}},
        {{"export", Db, "--target", "web2"}, 1, "", {}},
        {{"target", Db, "--target", "stage", "--enable"}, 0, std::nullopt, {}},
        {{"target", Db, "remove", "default"},
         0,
         table({"web    file    " + b, "stage  file    " + c}),
         {}},
        {{"export", Db}, 0, "", {b, c}},
        {{"target", Db, "remove", "nosuch"}, 1, "", {}},
        {{"target", Db, "remove", "web"}, 0, std::nullopt, {}},
        {{"target", Db, "remove", "stage"}, 1, "", {}},
        // A target that cannot be read: the others are shown, the status says not all were.
        {{"target", Db, "add", "folder", "--file", Dir.Path().string()}, 0, std::nullopt, {}},
        {{"export", Db, "--dry-run", "--json"}, 1, preview("stage", c), {}},
    };
    for (const auto& step : steps) {
        const std::string what = testing::PrintToString(step.Args);
        for (const std::string& file : {a, b, c})
            fs::remove(file);
        const std::string before = ReadWholeFile(Db);
        const TResult r = Cli(step.Args);
        EXPECT_EQ(r.Status, step.Status) << what << "\n" << r.Err;
        if (step.Out) {
            EXPECT_EQ(r.Out, *step.Out) << what;
        }
        if (step.Status != 0) {
            EXPECT_EQ(ReadWholeFile(Db), before) << what;
        }
        for (const std::string& file : {a, b, c}) {
            const bool wanted =
                std::find(step.Exported.begin(), step.Exported.end(), file) != step.Exported.end();
            EXPECT_EQ(fs::exists(file), wanted) << what << " " << file;
            if (wanted) {
                EXPECT_THAT(ReadWholeFile(file), testing::StartsWith("alice:$apr1$"));
            }
        }
    }
}

// restore --target NAME puts back what an export to that target replaced, and only there.
TEST_F(CliTarget, RestoreTakesATargetByName) {
    const std::string a = Dir.File("a.htpasswd"), b = Dir.File("b.htpasswd");
    ASSERT_EQ(Cli({"target", Db, "--file", a}).Status, 0);
    ASSERT_EQ(Cli({"target", Db, "add", "web2", "--file", b}).Status, 0);
    WriteWholeFile(a, "alice:first\n");
    WriteWholeFile(b, "alice:second\n");
    const TResult exported = Cli({"export", Db});
    ASSERT_EQ(exported.Status, 0) << exported.Err;
    const std::string written = ReadWholeFile(a);
    EXPECT_EQ(ReadWholeFile(b), written);
    const TResult restored = Cli({"restore", Db, "--target", "web2"});
    EXPECT_EQ(restored.Status, 0) << restored.Err;
    EXPECT_EQ(ReadWholeFile(b), "alice:second\n");
    EXPECT_EQ(ReadWholeFile(a), written);
}

// A store's password is given apart from its address: an address holding one is refused, and
// one an earlier version stored is never shown, whatever the command.
TEST_F(CliTarget, AStoreAddressNeverShowsItsPassword) {
    const std::string secretUrl = "postgresql://web:SECRET@127.0.0.1:1/site";
    const std::string before = ReadWholeFile(Db);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"target", Db, "--url", secretUrl},
          std::vector<std::string>{"target", Db, "add", "pg", "--url", secretUrl},
          std::vector<std::string>{"target", Db, "add", "pg", "--url",
                                   "postgresql://127.0.0.1:1/site?password=SECRET"}}) {
        const TResult r = Cli(args);
        EXPECT_EQ(r.Status, 1) << args[2];
        EXPECT_THAT(r.Err, HasSubstr("--password-stdin"));
        EXPECT_THAT(r.Out + r.Err, Not(HasSubstr("SECRET")));
        EXPECT_EQ(ReadWholeFile(Db), before) << "nothing stored";
    }
    // As an earlier version stored it, beside a file target.
    TUserList list;
    list.LoadFromFile(Db);
    First(list)->PassFile = Dir.File("htpasswd");
    TTargetSettings pg;
    pg.Name = "pg";
    pg.ExportToFile = false;
    pg.StoreUrl = secretUrl + "?sslmode=require";
    pg.StoreOwner = "site";
    list.Targets.push_back(TargetOf(pg));
    list.SaveToFile(Db);
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Says; // where the store is named
    } cases[] = {
        {{"target", Db}, 0, "pg       store   postgresql://127.0.0.1:1/site\n"},
        {{"target", Db, "--target", "pg"},
         0,
         "url: postgresql://127.0.0.1:1/site\nowner: site\nlogin: web\npassword stored: in the "
         "address"},
        {{"target", Db, "--target", "pg"}, 0, "tls: require (as the address asks"},
        {{"export", Db, "--dry-run", "--json"}, 1, "pg (postgresql://127.0.0.1:1/site)"},
        {{"export", Db}, 1, "postgresql://127.0.0.1:1/site"},
        {{"export", Db, "--target", "pg"}, 1, "postgresql://127.0.0.1:1/site"},
        {{"restore", Db, "--target", "pg", "--list"}, 0, "postgresql://127.0.0.1:1/site"},
    };
    for (const auto& c : cases) {
        const TResult r = Cli(c.Args);
        const std::string what = testing::PrintToString(c.Args);
        EXPECT_EQ(r.Status, c.Status) << what << "\n" << r.Out << r.Err;
        EXPECT_THAT(r.Out + r.Err, HasSubstr(c.Says)) << what;
        EXPECT_THAT(r.Out + r.Err, Not(HasSubstr("SECRET"))) << what;
        EXPECT_THAT(r.Out + r.Err, Not(HasSubstr("web@"))) << what;
    }
}

// A login starting with "#" is a comment to a web server reading a file, and a user like any
// other to a store: a store takes it, and the export warns only where a file is read.
TEST_F(CliTarget, ALoginStartingWithHashGoesToAStoreWithoutTheFilesWarning) {
    ASSERT_EQ(Cli({"add", Db, "#hash", "--password", "h1"}).Status, 0);
    const std::string store = Dir.File("auth.db"), file = Dir.File("htpasswd");
    const struct {
        std::vector<std::string> Target;
        bool Warns;
    } cases[] = {
        {{"--url", "sqlite:" + store}, false},
        {{"--file", file}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"target", Db};
        args.insert(args.end(), c.Target.begin(), c.Target.end());
        ASSERT_EQ(Cli(args).Status, 0);
        const TResult r = Cli({"export", Db});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err.find("starts with \"#\"") != std::string::npos, c.Warns) << r.Err;
    }
    TUserList list;
    list.LoadFromFile(Db);
    TStoreSettings settings = *ParseStoreUrl("sqlite:" + store);
    settings.Owner = First(list)->StoreOwner;
    std::vector<std::string> logins;
    for (const TStoredUser& user : OpenUserStore(settings)->Read())
        logins.push_back(user.Login);
    std::sort(logins.begin(), logins.end());
    EXPECT_EQ(logins, (std::vector<std::string>{"#hash", "alice"}));
}

namespace {

// A new database names no file of its own: once a store is added as a target, an export that
// names none goes to the store. Named, the empty target is still refused, and a database with
// nothing but it still asks for a file.
TEST(CliTargetEmptyFirst, AnEmptyFirstTargetIsNoTarget) {
    const struct {
        bool AddStore;
        std::vector<std::string> Export; // the options of the export
        int Status;
        const char* Says; // on standard error
        bool Synced;      // alice is in the store afterwards
    } cases[] = {
        {true, {}, 0, "sql (sqlite:", true},
        {true, {"--target", "sql"}, 0, "sql (sqlite:", true},
        {true, {"--target", "default"}, 1, "The database names no password file", false},
        {false, {}, 1, "The database names no password file; give --output FILE", false},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string db = dir.File("users.udx"), store = dir.File("auth.db");
        ASSERT_EQ(Cli({"create", db}).Status, 0);
        ASSERT_EQ(Cli({"add", db, "alice", "--password", "a1"}).Status, 0);
        if (c.AddStore) {
            const TResult added = Cli({"target", db, "add", "sql", "--url", "sqlite:" + store});
            ASSERT_EQ(added.Status, 0) << added.Err;
        }
        std::vector<std::string> args{"export", db};
        args.insert(args.end(), c.Export.begin(), c.Export.end());
        const TResult r = Cli(args);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_THAT(r.Err, HasSubstr(c.Says));
        std::vector<std::string> logins;
        if (fs::exists(store)) {
            TUserList list;
            list.LoadFromFile(db);
            TStoreSettings settings = *ParseStoreUrl("sqlite:" + store);
            settings.Owner = list.Targets.size() == 1 ? First(list)->StoreOwner
                                                      : SettingsOf(list.Targets[1]).StoreOwner;
            for (const TStoredUser& user : OpenUserStore(settings)->Read())
                logins.push_back(user.Login);
        }
        EXPECT_EQ(logins,
                  c.Synced ? std::vector<std::string>{"alice"} : std::vector<std::string>{});
        // A restore that names no target finds the same one.
        if (c.Synced) {
            const TResult listed = Cli({"restore", db, "--list"});
            EXPECT_EQ(listed.Status, 0) << listed.Err;
            EXPECT_THAT(listed.Out, HasSubstr("No earlier versions of sqlite:"));
        }
    }
}

} // namespace
