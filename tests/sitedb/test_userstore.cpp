// The stores web servers read users from, against real servers: SQLite files, a PostgreSQL
// cluster and an OpenLDAP slapd, each started once for the program; and Apache httpd and
// lighttpd letting in exactly the users a sync left there.

#include "ApacheTestServer.h"
#include "ExportTestUtil.h"
#include "LighttpdTestServer.h"
#include "StoreServers.h"
#include "TestUtil.h"

#include "base/Errors.h"
#include "sitedb/SiteDbTexts.h"
#include "sitedb/UserStore.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;

namespace quorvane {
// A user as a failed comparison shows it.
void PrintTo(const TStoredUser& user, std::ostream* out) {
    *out << user.Login << ":" << user.Hash;
    for (const std::string& group : user.Groups)
        *out << " " << group;
}
} // namespace quorvane

namespace {

using storetest::TPostgresServer;
using storetest::TSlapdServer;

TPostgresServer& Postgres() {
    static TPostgresServer server;
    return server;
}

TSlapdServer& Slapd() {
    static TSlapdServer server;
    return server;
}

std::string Sha512(const std::string& password) {
    return crypt(password.c_str(), "$6$rounds=1000$quorvanesalt$");
}

// True when `server` is not running here, with the reason in `why`.
template <class TServer> bool Down(TServer& server, std::string& why) {
    if (server.Running()) return false;
    why = server.Why();
    return true;
}

// Each test gets a place of its own in each kind of store: a new SQLite file, a new PostgreSQL
// database, a new organisational unit of the directory; several owners may share it.
int gNext = 0;

struct TStoreCase {
    const char* Name;
    // The settings of a new place, or none with the reason this kind cannot run here.
    std::function<std::optional<TStoreSettings>(std::string& why)> NewPlace;
    // The store's own client as its administrator, taking its input on standard input
    // (sqlite3, psql: SQL statements; ldapmodify: LDIF).
    std::function<std::string(const TStoreSettings&)> Client;
    // SQL stores: a column's bytes in upper-case hexadecimal, and what makes the store refuse
    // a row whose hash is "refused" with "refused here".
    std::string (*Hex)(const std::string& column) = nullptr;
    const char* Refuse = nullptr;
};

const TStoreCase KStores[] = {
    {"Sqlite",
     [](std::string&) -> std::optional<TStoreSettings> {
         static TTempDir dir;
         return ParseStoreUrl("sqlite:" + dir.File("auth" + std::to_string(++gNext) + ".db"));
     },
     [](const TStoreSettings& place) { return "sqlite3 -bail '" + place.Location + "'"; },
     [](const std::string& column) { return "hex(" + column + ")"; },
     "CREATE TRIGGER refuse_insert BEFORE INSERT ON auth_users WHEN NEW.password = 'refused' "
     "BEGIN SELECT RAISE(ABORT, 'refused here'); END;\n"
     "CREATE TRIGGER refuse_update BEFORE UPDATE ON auth_users WHEN NEW.password = 'refused' "
     "BEGIN SELECT RAISE(ABORT, 'refused here'); END;\n"},
    {"Postgres",
     [](std::string& why) -> std::optional<TStoreSettings> {
         if (Down(Postgres(), why)) return std::nullopt;
         const std::string db = "site" + std::to_string(++gNext);
         if (storetest::Run("PGPASSWORD=" + Postgres().Password() + " psql -q '" +
                            Postgres().Url() + "' -c 'CREATE DATABASE " + db + "'") != 0) {
             why = "CREATE DATABASE failed";
             return std::nullopt;
         }
         std::optional<TStoreSettings> s = ParseStoreUrl(Postgres().Url(db));
         s->Password = Postgres().Password();
         return s;
     },
     [](const TStoreSettings& place) {
         return "PGPASSWORD=" + Postgres().Password() + " psql -X -q -A -t -v ON_ERROR_STOP=1 '" +
                place.Location + "'";
     },
     [](const std::string& column) {
         return "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))";
     },
     "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.password = 'refused' THEN "
     "RAISE EXCEPTION 'refused here'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
     "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON auth_users FOR EACH ROW "
     "EXECUTE FUNCTION refuse();\n"},
    {"Ldap",
     [](std::string& why) -> std::optional<TStoreSettings> {
         if (Down(Slapd(), why)) return std::nullopt;
         const std::string ou = "t" + std::to_string(++gNext);
         const std::string base = "ou=" + ou + "," + Slapd().BaseDn();
         if (!Slapd().Add("dn: " + base + "\nobjectClass: organizationalUnit\nou: " + ou + "\n")) {
             why = "the test's unit could not be added";
             return std::nullopt;
         }
         std::optional<TStoreSettings> s = ParseStoreUrl(Slapd().Url() + "/" + base);
         // Not the administrator: the directory's size limit applies.
         s->Login = Slapd().WriterDn();
         s->Password = Slapd().WriterPassword();
         return s;
     },
     [](const TStoreSettings&) {
         return "ldapmodify -ZZ -x -H " + Slapd().Url() + " -D '" + Slapd().AdminDn() + "' -w " +
                Slapd().AdminPassword();
     }},
};

class UserStores : public testing::TestWithParam<TStoreCase> {
protected:
    void SetUp() override {
        std::string why;
        FPlace = GetParam().NewPlace(why);
        if (!FPlace) GTEST_SKIP() << why;
    }
    std::unique_ptr<IUserStore> Open(const std::string& owner) {
        TStoreSettings settings = *FPlace;
        settings.Owner = owner;
        return OpenUserStore(settings);
    }
    const TStoreSettings& Place() const { return *FPlace; }
    // Changes the store with its own client; true when every change went through.
    bool PeerChange(const std::string& text) {
        return storetest::Run(GetParam().Client(Place()) + " < '" + Input(text) +
                              "' >/dev/null 2>&1") == 0;
    }
    // The rows of an SQL store as its own client reads them, every byte shown: "u LOGIN
    // PASSWORD OWNER" and "g LOGIN GROUP OWNER" lines, login and value in hexadecimal.
    std::string PeerRows() {
        const auto hex = GetParam().Hex;
        return RunCommand(GetParam().Client(Place()) + " < '" +
                          Input("SELECT 'u ' || " + hex("login") + " || ' ' || " + hex("password") +
                                " || ' ' || owner FROM auth_users UNION ALL SELECT 'g ' || " +
                                hex("login") + " || ' ' || " + hex("groupname") +
                                " || ' ' || owner FROM auth_groups ORDER BY 1;\n") +
                          "'")
            .Output;
    }

private:
    static std::string Input(const std::string& text) {
        static TTempDir dir;
        WriteWholeFile(dir.File("input"), text);
        return dir.File("input");
    }

    std::optional<TStoreSettings> FPlace;
};

TStoredUser User(const std::string& login, const std::string& password,
                 std::vector<std::string> groups = {}) {
    return {login, Sha512(password), std::move(groups)};
}

std::vector<TStoredUser> Sorted(std::vector<TStoredUser> users) {
    std::sort(users.begin(), users.end(),
              [](const TStoredUser& a, const TStoredUser& b) { return a.Login < b.Login; });
    return users;
}

// Syncs the store to users, given as a list or, with byRead, as what the store's last Read
// found (which must be users).
void Sync(IUserStore& store, const std::vector<TStoredUser>& users, const TStoreChanges& expected,
          bool byRead = false) {
    const TStoreChanges changes = byRead ? store.StageRead() : store.Stage(users);
    EXPECT_EQ(changes.Added, expected.Added);
    EXPECT_EQ(changes.Changed, expected.Changed);
    EXPECT_EQ(changes.Removed, expected.Removed);
    EXPECT_EQ(changes.Unchanged, expected.Unchanged);
    store.Commit();
    EXPECT_EQ(Sorted(store.Read()), Sorted(users));
}

TEST_P(UserStores, ASyncWritesWhatChangedAndRemovesWhatIsGone) {
    const auto store = Open("site");
    EXPECT_TRUE(store->Read().empty());
    // Each step: the users after it, and what it changes.
    const struct {
        std::vector<TStoredUser> Users;
        TStoreChanges Changes;
    } steps[] = {
        {{User("ann", "a1", {"staff"}), User("bob", "b1")}, {2, 0, 0, 0}},
        {{User("bob", "b2"), User("carl", "c1", {"staff", "web"})}, {1, 1, 1, 0}},
        {{User("bob", "b2", {"web"}), User("carl", "c1", {"staff", "web"})}, {0, 1, 0, 1}},
        {{User("bob", "b2", {"web"}), User("carl", "c1", {"staff", "web"})}, {0, 0, 0, 2}},
        {{}, {0, 0, 2, 0}},
    };
    for (const auto& step : steps)
        Sync(*store, step.Users, step.Changes);
}

TEST_P(UserStores, AnotherOwnersUsersAreNeverTakenOverNorTouched) {
    const auto theirs = Open("other");
    const auto ours = Open("site");
    const std::string login = "shared";
    const std::vector<TStoredUser> theirUsers{User("dave", "d"), User(login, "s")};
    Sync(*theirs, theirUsers, {2, 0, 0, 0});
    try {
        ours->Stage({User("erin", "e"), User(login, "mine")});
        ADD_FAILURE() << "a login of another owner was taken over";
    } catch (const EQuorvaneError& e) {
        EXPECT_TRUE(e.Message().Is(texts::StoreForeignLogin) || e.Message().Is(texts::StoreNotOurs))
            << e.what();
        EXPECT_NE(std::string(e.what()).find(login), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ours->Read().empty());
    Sync(*ours, {User("erin", "e")}, {1, 0, 0, 0});
    Sync(*ours, {}, {0, 0, 1, 0});
    EXPECT_EQ(Sorted(theirs->Read()), Sorted(theirUsers));
}

TEST_P(UserStores, ARolledBackStageLeavesTheStoreAsItWas) {
    const auto store = Open("site");
    const std::vector<TStoredUser> before{User("ann", "a1", {"staff"})};
    Sync(*store, before, {1, 0, 0, 0});
    store->Stage({User("bob", "b1"), User("ann", "a2")});
    store->Rollback();
    EXPECT_EQ(store->Read(), before);
}

// The change stamps of a directory's entries under `base` (none for an SQL store): what a sync
// that writes nothing leaves as they were.
std::string ChangeStamps(const TStoreSettings& place) {
    if (place.Kind != TStoreKind::Ldap) return {};
    const std::string command = "ldapsearch -ZZ -x -LLL -H " + Slapd().Url() + " -D '" +
                                Slapd().AdminDn() + "' -w " + Slapd().AdminPassword() + " -b '" +
                                place.BaseDn + "' -s one '(objectClass=*)' entryCSN 2>&1";
    return RunCommand(command).Output;
}

// Logins with the characters a DN escapes, in groups: synced, then a sync with nothing
// changed writes nothing, whatever way the server spells their DNs.
TEST_P(UserStores, LoginsADnEscapesAreSyncedAndAnUnchangedSyncWritesNothing) {
    const auto store = Open("site");
    std::vector<TStoredUser> users;
    for (const char* login : {"a,b", "a'b", "a+b", "a=b;c", "#hash", "x\\y", "a\"b", "<x>", " sp"})
        users.push_back(User(login, "pw", {"a,b group", "staff"}));
    std::vector<TStoredUser> changed = users;
    changed[0].Hash = Sha512("new");
    const struct {
        const std::vector<TStoredUser>* Users;
        TStoreChanges Changes;
        bool Writes;
        bool ByRead = false; // synced to what the store's Read found
    } steps[] = {
        {&users, {users.size(), 0, 0, 0}, true},
        {&users, {0, 0, 0, users.size()}, false},
        {&users, {0, 0, 0, users.size()}, false, true},
        {&changed, {0, 1, 0, users.size() - 1}, true},
        {&changed, {0, 0, 0, users.size()}, false},
        {&changed, {0, 0, 0, users.size()}, false, true},
    };
    for (const auto& step : steps) {
        const std::string before = ChangeStamps(Place());
        if (step.ByRead) {
            ASSERT_EQ(store->Read(), Sorted(*step.Users));
        }
        Sync(*store, *step.Users, step.Changes, step.ByRead);
        if (!step.Writes) {
            EXPECT_EQ(ChangeStamps(Place()), before) << "a sync with nothing changed wrote";
            if (Place().Kind == TStoreKind::Ldap) {
                EXPECT_NE(before.find("entryCSN"), std::string::npos) << before;
            }
        }
    }
}

// A directory answers a plain search with no more entries than its size limit; a store holds
// more users than that all the same.
TEST_P(UserStores, MoreUsersThanADirectorysSizeLimitAreReadAndSynced) {
    const auto store = Open("site");
    const std::size_t many = 2 * static_cast<std::size_t>(TSlapdServer::SizeLimit()) + 10;
    std::vector<TStoredUser> users, fewer;
    for (std::size_t i = 0; i < many; ++i) {
        users.push_back(
            User("user" + std::to_string(1000 + i), "pw",
                 i % 2 == 0 ? std::vector<std::string>{"staff"} : std::vector<std::string>{}));
        if (i >= 20) fewer.push_back(users.back());
    }
    Sync(*store, users, {many, 0, 0, 0});
    Sync(*store, users, {0, 0, 0, many});
    Sync(*store, fewer, {0, 0, 20, many - 20});
}

// An SQL store's first sync adds its rows by the bulk path some thousands at a time: every one of
// them arrives, the last of a part and the first of the next alike.
TEST_P(UserStores, AFirstSyncOfManyUsersAddsEveryOne) {
    if (Place().Kind == TStoreKind::Ldap) GTEST_SKIP() << "a directory's entries go one by one";
    std::vector<TStoredUser> users;
    for (int i = 0; i < 25001; ++i)
        users.push_back({"u" + std::to_string(100000 + i), "h" + std::to_string(i), {}});
    const auto store = Open("site");
    Sync(*store, users, {users.size(), 0, 0, 0});
}

std::string Hex(const std::string& bytes) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The lines PeerRows shows for these users of an owner.
std::string RowsOf(const std::vector<TStoredUser>& users, const std::string& owner) {
    std::vector<std::string> lines;
    for (const TStoredUser& user : users) {
        lines.push_back("u " + Hex(user.Login) + " " + Hex(user.Hash) + " " + owner);
        for (const std::string& group : user.Groups)
            lines.push_back("g " + Hex(user.Login) + " " + Hex(group) + " " + owner);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Logins and values that the statements' parameters, a bulk copy's escapes and an array's
// quotes must carry as they are, through every way a row is written: added, its hash and
// groups changed, removed.
TEST_P(UserStores, OddLoginsAndValuesAreStoredAsGivenWhicheverWayTheyAreWritten) {
    if (Place().Kind == TStoreKind::Ldap) GTEST_SKIP() << "a directory holds crypt hashes only";
    const auto store = Open("site");
    const char* const odd[] = {
        "a\"b",    "back\\slash",       "\\N", "NULL", "{x,y}", " lead", "trail ",
        "O'Brien", "\xc3\xbcn\xc3\xaf", "a,b", "$1",   "?1",    "%s",    "\\."};
    std::vector<TStoredUser> added, changed;
    for (const char* value : odd) {
        added.push_back({value, std::string(value) + "\tvalue\\N", {value, "staff"}});
        std::sort(added.back().Groups.begin(), added.back().Groups.end());
        changed.push_back({value, std::string("$6$") + value, {"{g}"}});
    }
    added.push_back({"empty", "", {}});
    changed.push_back({"empty", "", {}});
    std::vector<TStoredUser> fewer(changed.begin(), changed.begin() + 5);
    const struct {
        const std::vector<TStoredUser>* Users;
        TStoreChanges Changes;
    } steps[] = {
        {&added, {added.size(), 0, 0, 0}},
        {&changed, {0, changed.size() - 1, 0, 1}},
        {&fewer, {0, 0, changed.size() - fewer.size(), fewer.size()}},
    };
    for (const auto& step : steps) {
        Sync(*store, *step.Users, step.Changes);
        EXPECT_EQ(PeerRows(), RowsOf(*step.Users, "site"));
    }
}

// The store refuses a row half way through a sync (a trigger of its own): nothing of the sync
// stays, whether the refused row is the first or the last new one or a changed one.
TEST_P(UserStores, ASyncTheStoreRefusesHalfWayLeavesItAsItWas) {
    if (GetParam().Refuse == nullptr) GTEST_SKIP() << "a directory's undo has its own test";
    const auto store = Open("site");
    std::vector<TStoredUser> before;
    for (int i = 0; i < 20; ++i)
        before.push_back(
            {"was" + std::to_string(100 + i), "$6$old", {i % 2 == 0 ? "staff" : "web"}});
    Sync(*store, before, {before.size(), 0, 0, 0});
    ASSERT_TRUE(PeerChange(GetParam().Refuse));
    for (const char* refused : {"a-first", "z-last", "was107"}) {
        SCOPED_TRACE(refused);
        // Changes and removals, more new users than one piece of a bulk copy, and the user
        // with the hash the store refuses.
        std::vector<TStoredUser> want(before.begin() + 5, before.end());
        want[0].Hash = "$6$new";
        want[1].Groups = {"other"};
        for (int i = 0; i < 3000; ++i)
            want.push_back({"new" + std::to_string(10000 + i), std::string(60, 'h'), {"staff"}});
        std::erase_if(want, [&](const TStoredUser& u) { return u.Login == refused; });
        want.push_back({refused, "refused", {}});
        try {
            store->Stage(want);
            store->Commit();
            ADD_FAILURE() << "the store took it";
        } catch (const EQuorvaneError& e) {
            EXPECT_TRUE(e.Message().Is(texts::StoreRefused)) << e.what();
            EXPECT_NE(std::string(e.what()).find("refused here"), std::string::npos) << e.what();
        }
        EXPECT_EQ(PeerRows(), RowsOf(before, "site"));
        EXPECT_EQ(Open("site")->Read(), before);
    }
}

// A sync compares with what the store holds when it writes, not with what Read found before:
// what changed there in between is seen and set right, and a sync right after is a sync with
// nothing to change.
TEST_P(UserStores, WhatChangedBetweenReadAndSyncIsSetRight) {
    const std::string base = Place().BaseDn;
    const auto userDn = [&](const std::string& login) { return "uid=" + login + "," + base; };
    const std::vector<TStoredUser> users{User("ann", "a1", {"staff"}), User("bob", "b1"),
                                         User("carl", "c1", {"staff"})};
    const struct {
        const char* Name;
        std::string Sql;  // the change made in an SQL store
        std::string Ldif; // the same in a directory; empty: not made there
        TStoreChanges Changes;
    } cases[] = {
        {"a hash changed",
         "UPDATE auth_users SET password = 'x' WHERE login = 'bob';",
         "dn: " + userDn("bob") +
             "\nchangetype: modify\nreplace: userPassword\nuserPassword: {CRYPT}x\n",
         {0, 1, 0, 2}},
        {"a user removed",
         "DELETE FROM auth_groups WHERE login = 'ann'; DELETE FROM auth_users WHERE login = 'ann';",
         "",
         {1, 0, 0, 2}},
        {"a user of this owner added",
         "INSERT INTO auth_users VALUES ('dave', 'd', 'site');",
         "dn: " + userDn("dave") +
             "\nchangetype: add\nobjectClass: account\nobjectClass: simpleSecurityObject\nuid: "
             "dave\nuserPassword: {CRYPT}$6$d\ndescription: quorvane-owner:site\n",
         {0, 0, 1, 3}},
        {"a member removed",
         "DELETE FROM auth_groups WHERE login = 'carl';",
         "dn: cn=staff," + base +
             "\nchangetype: modify\ndelete: member\nmember: " + userDn("carl") + "\n",
         {0, 1, 0, 2}},
    };
    const auto store = Open("site");
    Sync(*store, users, {users.size(), 0, 0, 0});
    for (const auto& c : cases) {
        const std::string& change = Place().Kind == TStoreKind::Ldap ? c.Ldif : c.Sql;
        if (change.empty()) continue;
        // Synced to the users given, or to what Read found (the users, as an export whose
        // file is what the store held): the same changes either way.
        for (const bool byRead : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (byRead ? ", synced to what was read" : ""));
            // Read as an export reads its target first; then the change there. The sync sets
            // the users right again, so the next case starts where this one did.
            EXPECT_EQ(store->Read(), users);
            ASSERT_TRUE(PeerChange(change));
            Sync(*store, users, c.Changes, byRead);
            Sync(*store, users, {0, 0, 0, users.size()});
        }
    }
}

// A table made without its key may hold a login twice: the row read last stands for the user,
// with the groups of its login, and a sync makes every row of it the one wanted.
TEST_P(UserStores, ALoginATableHoldsTwiceIsTheRowReadLast) {
    if (Place().Kind == TStoreKind::Ldap) GTEST_SKIP() << "a directory names an entry once";
    ASSERT_TRUE(PeerChange(
        "CREATE TABLE auth_users (login TEXT, password TEXT NOT NULL, owner TEXT NOT NULL);\n"
        "CREATE TABLE auth_groups (login TEXT, groupname TEXT, owner TEXT);\n"
        "INSERT INTO auth_users VALUES ('bob', 'b1', 'site'), ('ann', 'a1', 'site'), "
        "('carl', 'c1', 'site'), ('ann', 'a2', 'site');\n"
        "INSERT INTO auth_groups VALUES ('ann', 'staff', 'site'), ('carl', 'web', 'site'), "
        "('carl', 'admin', 'site');\n"));
    const auto store = Open("site");
    EXPECT_EQ(store->Read(),
              (std::vector<TStoredUser>{
                  {"ann", "a2", {"staff"}}, {"bob", "b1", {}}, {"carl", "c1", {"admin", "web"}}}));
    const std::vector<TStoredUser> want{{"ann", "a3", {"staff"}}, {"bob", "b1", {}}};
    Sync(*store, want, {0, 1, 1, 1});
}

INSTANTIATE_TEST_SUITE_P(Stores, UserStores, testing::ValuesIn(KStores),
                         [](const testing::TestParamInfo<TStoreCase>& info) {
                             return std::string(info.param.Name);
                         });

// A directory has no transactions: a change refused half way undoes the ones before it, also
// for an entry whose DN the server spells its own way.
TEST(LdapStore, AChangeRefusedHalfWayIsUndone) {
    if (!Slapd().Running()) GTEST_SKIP() << Slapd().Why();
    TStoreSettings settings = *ParseStoreUrl(Slapd().Url() + "/" + Slapd().BaseDn());
    settings.Login = Slapd().AdminDn();
    settings.Password = Slapd().AdminPassword();
    settings.Owner = "undo";
    const auto store = OpenUserStore(settings);
    const std::vector<TStoredUser> before{User("undo-zed", "z"), User("undo,a'b", "x")};
    store->Stage(before);
    store->Commit();
    store->Stage({User("undo-ann", "a"), User("undo,a'b", "y"), User("undo-zed", "z", {"late"})});
    // Between the check and the change, someone else makes the group.
    ASSERT_TRUE(Slapd().Add("dn: cn=late," + Slapd().BaseDn() +
                            "\nobjectClass: groupOfNames\ncn: late\nmember: " + Slapd().AdminDn() +
                            "\n"));
    EXPECT_EQ(SignatureOf([&] { store->Commit(); }),
              "LdapUndone(" + Slapd().Url() + "/" + Slapd().BaseDn() + ", cn=late," +
                  Slapd().BaseDn() + ", Verbatim(Already exists), 2)");
    EXPECT_EQ(Sorted(store->Read()), Sorted(before));
}

// Entries another tool wrote, each in a spelling of its own, that a sync removes or gives a new
// hash are put back exactly as they were when a later change is refused.
TEST(LdapStore, EntriesAnotherToolWroteArePutBackAsTheyWere) {
    if (!Slapd().Running()) GTEST_SKIP() << Slapd().Why();
    const std::string base = Slapd().BaseDn();
    const std::string h1 = Sha512("one"), h2 = Sha512("two");
    const struct {
        const char* Login;
        std::string Attributes; // besides the object classes, the dn and the owner's mark
        bool Removed;           // by the sync; else given a new hash
    } cases[] = {
        {"keep-plain", "uid: keep-plain\nuserPassword: {CRYPT}" + h1 + "\n", true},
        {"keep-small", "uid: keep-small\nuserPassword: {crypt}" + h1 + "\n", true},
        {"keep-small-changed", "uid: keep-small-changed\nuserPassword: {crypt}" + h1 + "\n", false},
        {"keep-two",
         "uid: keep-two\nuserPassword: {CRYPT}" + h1 + "\nuserPassword: {CRYPT}" + h2 + "\n",
         false},
        {"keep-two-removed",
         "uid: keep-two-removed\nuserPassword: {CRYPT}" + h2 + "\nuserPassword: {CRYPT}" + h1 +
             "\n",
         true},
        {"keep-alias", "uid: keep-alias\nuid: keep-other\nuserPassword: {CRYPT}" + h1 + "\n", true},
        {"keep-plain-changed", "uid: keep-plain-changed\nuserPassword: {CRYPT}" + h1 + "\n", false},
        // Removed last, and gone before: its removal is refused, and all before it undone.
        {"keep-zz", "uid: keep-zz\nuserPassword: {CRYPT}" + h1 + "\n", true},
    };
    std::string ldif;
    std::vector<TStoredUser> want;
    for (const auto& c : cases) {
        ldif += "dn: uid=" + std::string(c.Login) + "," + base +
                "\nobjectClass: account\nobjectClass: simpleSecurityObject\n" + c.Attributes +
                "description: quorvane-owner:keep\n\n";
        if (!c.Removed) want.push_back(User(c.Login, "new"));
    }
    ASSERT_TRUE(Slapd().Add(ldif));
    const std::string admin = " -ZZ -x -H " + Slapd().Url() + " -D '" + Slapd().AdminDn() +
                              "' -w " + Slapd().AdminPassword();
    // The entries as the directory holds them, each one's lines sorted.
    const auto entries = [&] {
        const std::string out =
            RunCommand("ldapsearch -LLL -o ldif-wrap=no" + admin + " -b '" + base +
                       "' '(description=quorvane-owner:keep)' uid userPassword objectClass "
                       "description")
                .Output;
        std::vector<std::string> list;
        std::size_t start = 0;
        while (start < out.size()) {
            const std::size_t end = std::min(out.find("\n\n", start), out.size());
            std::vector<std::string> lines;
            std::size_t at = start;
            while (at < end) {
                const std::size_t next = std::min(out.find('\n', at), end);
                lines.push_back(out.substr(at, next - at));
                at = next + 1;
            }
            std::sort(lines.begin(), lines.end());
            std::string entry;
            for (const std::string& line : lines)
                entry += line + "\n";
            list.push_back(entry);
            start = end + 2;
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    TStoreSettings settings = *ParseStoreUrl(Slapd().Url() + "/" + base);
    settings.Login = Slapd().AdminDn();
    settings.Password = Slapd().AdminPassword();
    settings.Owner = "keep";
    const auto store = OpenUserStore(settings);
    ASSERT_EQ(store->Read().size(), std::size(cases));
    store->Stage(want);
    ASSERT_EQ(RunCommand("ldapdelete" + admin + " 'uid=keep-zz," + base + "' 2>&1").ExitCode, 0);
    const std::vector<std::string> before = entries();
    ASSERT_EQ(before.size(), std::size(cases) - 1);
    EXPECT_EQ(SignatureOf([&] { store->Commit(); }).rfind("LdapUndone(", 0), 0u);
    EXPECT_EQ(entries(), before);
}

TEST(LdapStore, AHashTheDirectoryCannotCheckIsRefusedBeforeAnythingIsSent) {
    TStoreSettings settings = *ParseStoreUrl("ldap://127.0.0.1:1/ou=web,dc=example,dc=org");
    const auto store = OpenUserStore(settings);
    EXPECT_EQ(SignatureOf([&] {
                  store->Stage({{"ann", "$apr1$salt$hash", {}}});
              }),
              "LdapNeedsCrypt(ann, $apr1$)");
}

TEST(StoreUrls, EachKindIsKnownByItsAddress) {
    const struct {
        const char* Url;
        std::optional<TStoreKind> Kind;
        const char* Location;
        const char* BaseDn;
        const char* Id;    // what the state and the backups know it by
        const char* Shown; // for people: never a user part
        const char* Tls;   // the sslmode asked for
    } cases[] = {
        {"sqlite:/srv/auth.db", TStoreKind::Sqlite, "/srv/auth.db", "", "sqlite:/srv/auth.db",
         "sqlite:/srv/auth.db", ""},
        {"sqlite:auth.db", TStoreKind::Sqlite, "auth.db", "", "sqlite:auth.db", "sqlite:auth.db",
         ""},
        {"postgresql://web:secret@db.example:5433/site?sslmode=require", TStoreKind::Postgres,
         "postgresql://web:secret@db.example:5433/site?sslmode=require", "",
         "postgresql://web@db.example:5433/site", "postgresql://db.example:5433/site", "require"},
        {"postgres://web@db.example/site?connect_timeout=3&sslmode=verify-ca", TStoreKind::Postgres,
         "postgres://web@db.example/site?connect_timeout=3&sslmode=verify-ca", "",
         "postgres://web@db.example/site", "postgres://db.example/site", "verify-ca"},
        {"postgresql://db.example/site?sslmode=none", std::nullopt, "", "", "", "", ""},
        {"ldap://ldap.example/ou=web,dc=example,dc=org", TStoreKind::Ldap, "ldap://ldap.example",
         "ou=web,dc=example,dc=org", "ldap://ldap.example/ou=web,dc=example,dc=org",
         "ldap://ldap.example/ou=web,dc=example,dc=org", ""},
        {"ldaps://ldap.example:636/ou=a%20b,dc=x", TStoreKind::Ldap, "ldaps://ldap.example:636",
         "ou=a b,dc=x", "ldaps://ldap.example:636/ou=a b,dc=x",
         "ldaps://ldap.example:636/ou=a b,dc=x", ""},
        {"ldap://ldap.example/", std::nullopt, "", "", "", "", ""},
        {"sqlite:", std::nullopt, "", "", "", "", ""},
        {"ftp://host/file", std::nullopt, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<TStoreSettings> s = ParseStoreUrl(c.Url);
        ASSERT_EQ(s.has_value(), c.Kind.has_value()) << c.Url;
        if (!s) continue;
        EXPECT_EQ(s->Kind, *c.Kind) << c.Url;
        EXPECT_EQ(s->Location, c.Location) << c.Url;
        EXPECT_EQ(s->BaseDn, c.BaseDn) << c.Url;
        EXPECT_EQ(StoreDisplayName(*s), c.Id) << c.Url;
        EXPECT_EQ(StoreShownName(*s), c.Shown) << c.Url;
        EXPECT_EQ(s->TlsMode, c.Tls) << c.Url;
    }
}

// An address is stored and shown: one that holds a password is refused where it is given, and
// the refusal does not repeat it.
TEST(StoreUrls, APasswordInTheAddressIsRefused) {
    const struct {
        const char* Url;
        bool Refused;
    } cases[] = {
        {"postgresql://web:SECRET@db.example/site", true},
        {"postgres://web:SECRET@db.example/site", true},
        {"postgresql://web:@db.example/site", true},
        {"postgresql://web:p%40SECRET@db.example/site", true},
        {"postgresql://db.example/site?user=web&password=SECRET", true},
        {"ldap://cn=admin:SECRET@ldap.example/ou=web,dc=example,dc=org", true},
        {"postgresql://web@db.example/site", false},
        {"postgresql://db.example:5432/site?sslmode=require&passfile=/home/web/.pgpass", false},
        {"ldaps://ldap.example/ou=web,dc=example,dc=org", false},
        {"sqlite:/srv/a:b@c.db", false},
    };
    for (const auto& c : cases) {
        bool refused = false;
        try {
            CheckNewStoreUrl(c.Url);
        } catch (const EQuorvaneError& e) {
            refused = true;
            EXPECT_TRUE(e.Message().Is(texts::StoreUrlHoldsPassword)) << c.Url << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
        }
        EXPECT_EQ(refused, c.Refused) << c.Url;
        EXPECT_EQ(StoreUrlHoldsPassword(c.Url), c.Refused) << c.Url;
        if (std::string(c.Url).find("password=") == std::string::npos) {
            EXPECT_EQ(WithoutUserInfo(c.Url).find("SECRET"), std::string::npos) << c.Url;
        }
        const std::string editable = StoreUrlWithoutPassword(c.Url);
        EXPECT_EQ(editable.find("SECRET"), std::string::npos) << editable;
        EXPECT_FALSE(StoreUrlHoldsPassword(editable)) << editable;
        if (!c.Refused) {
            EXPECT_EQ(editable, c.Url);
        }
    }
}

// A PostgreSQL server that declines TLS, as an impostor on the way would: it answers the
// request for TLS with "N", asks for the password in clear and keeps what it is sent.
class TTlsDecliningServer {
public:
    TTlsDecliningServer() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(FSocket, 4) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TTlsDecliningServer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        ::close(FSocket);
    }
    TTlsDecliningServer(const TTlsDecliningServer&) = delete;
    TTlsDecliningServer& operator=(const TTlsDecliningServer&) = delete;
    int Port() const { return FPort; }
    // What came as a password message, once the server is done.
    std::string Received() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        return FReceived;
    }

private:
    static bool ReadAll(int fd, void* data, std::size_t size) {
        auto* at = static_cast<char*>(data);
        while (size > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t n = ::read(fd, at, size);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static std::uint32_t Int32(const unsigned char* b) {
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
               (std::uint32_t{b[2]} << 8) | b[3];
    }
    void Serve() {
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept(FSocket, nullptr, nullptr);
            if (fd < 0) continue;
            Talk(fd);
            ::close(fd);
        }
    }
    void Talk(int fd) {
        // Requests for TLS (80877103) or GSS encryption (80877104) are declined, then the
        // startup message is answered with a request for the password in clear.
        for (;;) {
            unsigned char head[8];
            if (!ReadAll(fd, head, 8)) return;
            const std::uint32_t length = Int32(head), code = Int32(head + 4);
            if (length == 8 && (code == 80877103 || code == 80877104)) {
                if (::write(fd, "N", 1) != 1) return;
                continue;
            }
            std::string rest(length - 8, '\0');
            if (length < 8 || !ReadAll(fd, rest.data(), rest.size())) return;
            break;
        }
        const unsigned char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        if (::write(fd, ask, sizeof ask) != static_cast<ssize_t>(sizeof ask)) return;
        unsigned char head[5];
        if (!ReadAll(fd, head, 5) || head[0] != 'p') return;
        std::string body(Int32(head + 1) - 4, '\0');
        if (ReadAll(fd, body.data(), body.size())) FReceived = body.c_str();
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::string FReceived;
};

TEST(PostgresStore, ThePasswordNeverGoesToAServerThatDeclinesTls) {
    const struct {
        const char* Parameters; // of the address
        bool Sent;
    } cases[] = {
        {"", false},
        {"?sslmode=require", false},
        {"?sslmode=verify-ca", false},
        // Asked for explicitly, a server without TLS is spoken to in clear.
        {"?sslmode=prefer", true},
    };
    for (const auto& c : cases) {
        TTlsDecliningServer impostor;
        ASSERT_NE(impostor.Port(), 0);
        TStoreSettings settings =
            *ParseStoreUrl("postgresql://web@127.0.0.1:" + std::to_string(impostor.Port()) +
                           "/site" + c.Parameters);
        settings.Password = "store-secret";
        settings.Owner = "site";
        settings.TimeoutSeconds = 5;
        EXPECT_THROW(OpenUserStore(settings)->Read(), EQuorvaneError) << c.Parameters;
        EXPECT_EQ(impostor.Received(), c.Sent ? "store-secret" : "") << c.Parameters;
    }
}

// A web server reading a store with its own modules. The store is filled before the server
// starts: a server that drops its rights (to nobody) reads a SQLite file from a folder open to
// all.
struct TWebSite {
    const char* Name;
    bool Groups;       // lets in only the members of the group staff
    const char* Forms; // the password forms it lets users in with
    // The store's place (folder: one for the site alone), or none with the reason it cannot run.
    std::function<std::optional<TStoreSettings>(const TTempDir& folder, std::string& why)> Place;
    std::function<std::unique_ptr<testsupport::TBasicAuthServer>(const TTempDir& folder,
                                                                 const TStoreSettings& store)>
        Server;
};

std::optional<TStoreSettings> SqlitePlace(const TTempDir& folder, std::string&) {
    return ParseStoreUrl("sqlite:" + folder.File("auth.db"));
}

// A new place in the store of KStores[Kind].
template <std::size_t Kind>
std::optional<TStoreSettings> StorePlace(const TTempDir&, std::string& why) {
    return KStores[Kind].NewPlace(why);
}

// The database a PostgreSQL store's address names.
std::string DatabaseOf(const TStoreSettings& store) {
    return store.Location.substr(store.Location.rfind('/') + 1);
}

const std::string KApacheDbd =
    "AuthBasicProvider dbd\n"
    "AuthDBDUserPWQuery \"SELECT password FROM auth_users WHERE login = %s\"\n"
    "AuthzDBDQuery \"SELECT groupname FROM auth_groups WHERE login = %s\"\n"
    "Require dbd-group staff";

const TWebSite KSites[] = {
    {"Apache mod_authn_dbd, SQLite", true, "md5 bcrypt sha256 sha512", SqlitePlace,
     [](const TTempDir& folder, const TStoreSettings&) {
         return std::make_unique<apachetest::TApacheServer>(
             std::vector<std::string>{"dbd", "authn_dbd", "authz_dbd"}, KApacheDbd,
             "DBDriver sqlite3\nDBDParams " + folder.File("auth.db"));
     }},
    {"Apache mod_authn_dbd, PostgreSQL", true, "md5 bcrypt sha256 sha512", StorePlace<1>,
     [](const TTempDir&, const TStoreSettings& store) {
         return std::make_unique<apachetest::TApacheServer>(
             std::vector<std::string>{"dbd", "authn_dbd", "authz_dbd"}, KApacheDbd,
             "DBDriver pgsql\nDBDParams \"host=127.0.0.1 port=" +
                 std::to_string(Postgres().Port()) + " dbname=" + DatabaseOf(store) +
                 " user=quorvane password=" + Postgres().Password() + "\"");
     }},
    {"Apache mod_authnz_ldap", true, "bcrypt sha256 sha512", StorePlace<2>,
     [](const TTempDir&, const TStoreSettings& store) {
         // Without its caches, the server sees a removal at once.
         return std::make_unique<apachetest::TApacheServer>(
             std::vector<std::string>{"ldap", "authnz_ldap"},
             "AuthBasicProvider ldap\nAuthLDAPURL \"" + Slapd().Url() + "/" + store.BaseDn +
                 "?uid\"\nAuthLDAPGroupAttribute member\nAuthLDAPGroupAttributeIsDN on\n"
                 "Require ldap-group cn=staff," +
                 store.BaseDn,
             "LDAPCacheEntries 0\nLDAPOpCacheEntries 0");
     }},
    // checks passwords through crypt() alone
    {"lighttpd mod_authn_dbi, SQLite", false, "bcrypt sha256 sha512", SqlitePlace,
     [](const TTempDir& folder, const TStoreSettings&) {
         return std::make_unique<lighttpdtest::TLighttpdServer>(
             "server.modules += (\"mod_authn_dbi\")\nauth.backend = \"dbi\"\n"
             "auth.backend.dbi = (\"sql\" => \"SELECT password FROM auth_users WHERE "
             "login='?'\", \"dbtype\" => \"sqlite3\", \"dbname\" => \"auth.db\", "
             "\"sqlite3_dbdir\" => \"" +
             folder.Path().string() + "/\")");
     }},
    {"lighttpd mod_authn_ldap", false, "bcrypt sha256 sha512", StorePlace<2>,
     [](const TTempDir&, const TStoreSettings& store) {
         return std::make_unique<lighttpdtest::TLighttpdServer>(
             "server.modules += (\"mod_authn_ldap\")\nauth.backend = \"ldap\"\n"
             "auth.backend.ldap.hostname = \"" +
             Slapd().Url() + "\"\nauth.backend.ldap.base-dn = \"" + store.BaseDn +
             "\"\nauth.backend.ldap.filter = \"(uid=$)\"\n");
     }},
};

// A site's store, filled with `users` by an owner of its own, and its server started; none
// (the test skipped) when either cannot run here.
struct TRunningSite {
    TRunningSite(const TWebSite& site, const std::vector<TStoredUser>& users) {
        fs::permissions(Folder.Path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        std::optional<TStoreSettings> place = site.Place(Folder, Why);
        if (!place) return;
        place->Owner = "web" + std::to_string(++gNext);
        Store = OpenUserStore(*place);
        Store->Stage(users);
        Store->Commit();
        if (place->Kind == TStoreKind::Sqlite) ::chmod(Folder.File("auth.db").c_str(), 0644);
        Server = site.Server(Folder, *place);
        if (!Server->Available()) Why = Server->SkipReason();
    }
    bool Running() const { return Why.empty(); }
    TTempDir Folder;
    std::string Why;
    std::unique_ptr<IUserStore> Store;
    std::unique_ptr<testsupport::TBasicAuthServer> Server;
};

// Each server lets in exactly the users a sync left in its store, only the members of staff
// where it asks for them, and checks the password forms it knows: one user per form, all with
// the password "s-pw", the hashes made by the peers (openssl passwd, htpasswd, crypt).
TEST(WebServers, LetInTheSyncedUsersOfEachStoreInTheFormsTheyCheck) {
    struct TForm {
        const char* Login;
        const char* Hash;
    };
    const TForm forms[] = {
        {"md5", "$apr1$quorvane$Xt342euKjjH2jAB.O9pg0."},
        {"bcrypt", "$2y$05$abcdefghijklmnopqrstuuqK2J/C5.NHMRPg7oHuLvrUmwz8E8pQe"},
        {"sha256", "$5$rounds=1000$quorvanesalt$W7rANrCg3uhOsB5p/dwi9XfmeN8THXQBrDgkv2mDsX9"},
        {"sha512", "$6$rounds=1000$quorvanesalt$0yPTUeengF0FhRf2mdt2CW2X8CEuZzYY9QWk5EezXBPzUHJ"
                   "gK8UcEXWAMsuJxHmxIQxpVSfWgUANU5qM.qG8w0"},
    };
    for (const TWebSite& site : KSites) {
        SCOPED_TRACE(site.Name);
        const std::string expected = std::string(" ") + site.Forms + " ";
        // A directory holds no "$apr1$" hash: the store refuses it before anything is sent.
        const bool directory = std::string(site.Name).find("ldap") != std::string::npos;
        std::vector<TStoredUser> users{User("webann", "ann-pw", {"staff"}),
                                       User("webbob", "bob-pw")};
        for (const TForm& f : forms)
            if (!directory || std::string(f.Login) != "md5")
                users.push_back({f.Login, f.Hash, {"staff"}});
        TRunningSite s(site, users);
        if (!s.Running()) {
            ADD_FAILURE() << site.Name << " cannot run: " << s.Why;
            continue;
        }
        EXPECT_EQ(s.Server->Status("webann", "ann-pw"), 200) << s.Server->ErrorLog();
        EXPECT_EQ(s.Server->Status("webann", "wrong"), 401);
        EXPECT_EQ(s.Server->Status("webbob", "bob-pw"), site.Groups ? 401 : 200)
            << "only members of staff where the site asks for them";
        EXPECT_EQ(s.Server->Status("nobody", "ann-pw"), 401);
        for (const TForm& f : forms) {
            const bool in = expected.find(std::string(" ") + f.Login + " ") != std::string::npos;
            EXPECT_EQ(s.Server->Status(f.Login, "s-pw"), in ? 200 : 401) << f.Login << "\n"
                                                                         << s.Server->ErrorLog();
            if (in) {
                EXPECT_EQ(s.Server->Status(f.Login, "s-pw!"), 401) << f.Login;
            }
        }
        // Removed from the store: no longer let in.
        s.Store->Stage({User("webbob", "bob-pw", {"staff"})});
        s.Store->Commit();
        EXPECT_EQ(s.Server->Status("webann", "ann-pw"), 401);
        EXPECT_EQ(s.Server->Status("webbob", "bob-pw"), 200) << s.Server->ErrorLog();
        s.Store->Stage({});
        s.Store->Commit();
    }
}

} // namespace
