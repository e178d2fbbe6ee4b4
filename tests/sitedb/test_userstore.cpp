// The stores web servers read users from, against real servers: SQLite files, a PostgreSQL
// cluster and an OpenLDAP slapd, each started once for the program; and Apache httpd and
// lighttpd letting in exactly the users a sync left there.

#include "ApacheTestServer.h"
#include "LighttpdTestServer.h"
#include "StoreServers.h"
#include "TestUtil.h"

#include "base/Errors.h"
#include "sitedb/SiteDbTexts.h"
#include "sitedb/UserStore.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace fs = std::filesystem;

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

// Each test gets a place of its own in each kind of store: a new SQLite file, a new PostgreSQL
// database, a new organisational unit of the directory; several owners may share it.
int gNext = 0;

struct TStoreCase {
    const char* Name;
    // The settings of a new place, or none with the reason this kind cannot run here.
    std::function<std::optional<TStoreSettings>(std::string& why)> NewPlace;
};

const TStoreCase KStores[] = {
    {"Sqlite",
     [](std::string&) -> std::optional<TStoreSettings> {
         static TTempDir dir;
         return ParseStoreUrl("sqlite:" + dir.File("auth" + std::to_string(++gNext) + ".db"));
     }},
    {"Postgres",
     [](std::string& why) -> std::optional<TStoreSettings> {
         if (!Postgres().Running()) {
             why = Postgres().Why();
             return std::nullopt;
         }
         const std::string db = "site" + std::to_string(++gNext);
         if (storetest::Run("PGPASSWORD=" + Postgres().Password() + " psql -q '" +
                            Postgres().Url() + "' -c 'CREATE DATABASE " + db + "'") != 0) {
             why = "CREATE DATABASE failed";
             return std::nullopt;
         }
         std::optional<TStoreSettings> s = ParseStoreUrl(Postgres().Url(db));
         s->Password = Postgres().Password();
         return s;
     }},
    {"Ldap",
     [](std::string& why) -> std::optional<TStoreSettings> {
         if (!Slapd().Running()) {
             why = Slapd().Why();
             return std::nullopt;
         }
         const std::string ou = "t" + std::to_string(++gNext);
         const std::string base = "ou=" + ou + "," + Slapd().BaseDn();
         if (!Slapd().Add("dn: " + base + "\nobjectClass: organizationalUnit\nou: " + ou + "\n")) {
             why = "the test's unit could not be added";
             return std::nullopt;
         }
         std::optional<TStoreSettings> s = ParseStoreUrl(Slapd().Url() + "/" + base);
         s->Login = Slapd().AdminDn();
         s->Password = Slapd().AdminPassword();
         return s;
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

private:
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

void Sync(IUserStore& store, const std::vector<TStoredUser>& users, const TStoreChanges& expected) {
    const TStoreChanges changes = store.Stage(users);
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

INSTANTIATE_TEST_SUITE_P(Stores, UserStores, testing::ValuesIn(KStores),
                         [](const testing::TestParamInfo<TStoreCase>& info) {
                             return std::string(info.param.Name);
                         });

// A directory has no transactions: a change refused half way undoes the ones before it.
TEST(LdapStore, AChangeRefusedHalfWayIsUndone) {
    if (!Slapd().Running()) GTEST_SKIP() << Slapd().Why();
    TStoreSettings settings = *ParseStoreUrl(Slapd().Url() + "/" + Slapd().BaseDn());
    settings.Login = Slapd().AdminDn();
    settings.Password = Slapd().AdminPassword();
    settings.Owner = "undo";
    const auto store = OpenUserStore(settings);
    const std::vector<TStoredUser> before{User("undo-zed", "z")};
    store->Stage(before);
    store->Commit();
    store->Stage({User("undo-ann", "a"), User("undo-bob", "b"), User("undo-carl", "c")});
    // Between the check and the change, someone else makes carl.
    ASSERT_TRUE(Slapd().Add("dn: uid=undo-carl," + Slapd().BaseDn() +
                            "\nobjectClass: account\nuid: undo-carl\n"));
    try {
        store->Commit();
        ADD_FAILURE() << "the change went through";
    } catch (const EQuorvaneError& e) {
        EXPECT_EQ(Signature(e.Message()), "LdapUndone(" + Slapd().Url() + "/" + Slapd().BaseDn() +
                                              ", uid=undo-carl," + Slapd().BaseDn() +
                                              ", Verbatim(Already exists), 2)");
    }
    EXPECT_EQ(store->Read(), before);
}

TEST(LdapStore, AHashTheDirectoryCannotCheckIsRefusedBeforeAnythingIsSent) {
    TStoreSettings settings = *ParseStoreUrl("ldap://127.0.0.1:1/ou=web,dc=example,dc=org");
    const auto store = OpenUserStore(settings);
    try {
        store->Stage({{"ann", "$apr1$salt$hash", {}}});
        ADD_FAILURE();
    } catch (const EQuorvaneError& e) {
        EXPECT_EQ(Signature(e.Message()), "LdapNeedsCrypt(ann, $apr1$)");
    }
}

TEST(StoreUrls, EachKindIsKnownByItsAddress) {
    const struct {
        const char* Url;
        std::optional<TStoreKind> Kind;
        const char* Location;
        const char* BaseDn;
        const char* Shown;
    } cases[] = {
        {"sqlite:/srv/auth.db", TStoreKind::Sqlite, "/srv/auth.db", "", "sqlite:/srv/auth.db"},
        {"sqlite:auth.db", TStoreKind::Sqlite, "auth.db", "", "sqlite:auth.db"},
        {"postgresql://web:secret@db.example:5433/site?sslmode=require", TStoreKind::Postgres,
         "postgresql://web:secret@db.example:5433/site?sslmode=require", "",
         "postgresql://web@db.example:5433/site"},
        {"ldap://ldap.example/ou=web,dc=example,dc=org", TStoreKind::Ldap, "ldap://ldap.example",
         "ou=web,dc=example,dc=org", "ldap://ldap.example/ou=web,dc=example,dc=org"},
        {"ldaps://ldap.example:636/ou=a%20b,dc=x", TStoreKind::Ldap, "ldaps://ldap.example:636",
         "ou=a b,dc=x", "ldaps://ldap.example:636/ou=a b,dc=x"},
        {"ldap://ldap.example/", std::nullopt, "", "", ""},
        {"sqlite:", std::nullopt, "", "", ""},
        {"ftp://host/file", std::nullopt, "", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<TStoreSettings> s = ParseStoreUrl(c.Url);
        ASSERT_EQ(s.has_value(), c.Kind.has_value()) << c.Url;
        if (!s) continue;
        EXPECT_EQ(s->Kind, *c.Kind) << c.Url;
        EXPECT_EQ(s->Location, c.Location) << c.Url;
        EXPECT_EQ(s->BaseDn, c.BaseDn) << c.Url;
        EXPECT_EQ(StoreDisplayName(*s), c.Shown) << c.Url;
    }
}

// The web servers' own modules let in the synced users, with their groups, and no one else.
struct TWebCase {
    const char* Name;
    std::function<void(TStoreSettings& settings, const std::string& folder)> Store;
    std::vector<std::string> ApacheModules;
    const char* ApacheDirectives;
    const char* ApacheServerDirectives;
};

TEST(WebServers, LetInTheSyncedUsersOfEachStore) {
    const TWebCase cases[] = {
        {"Apache mod_authn_dbd, SQLite",
         [](TStoreSettings& s, const std::string& folder) {
             s = *ParseStoreUrl("sqlite:" + folder + "/auth.db");
         },
         {"dbd", "authn_dbd", "authz_dbd"},
         "AuthBasicProvider dbd\n"
         "AuthDBDUserPWQuery \"SELECT password FROM auth_users WHERE login = %s\"\n"
         "AuthzDBDQuery \"SELECT groupname FROM auth_groups WHERE login = %s\"\n"
         "Require dbd-group staff",
         "DBDriver sqlite3\nDBDParams FOLDER/auth.db"},
        {"Apache mod_authn_dbd, PostgreSQL",
         [](TStoreSettings& s, const std::string&) {
             s = *ParseStoreUrl(Postgres().Url());
             s.Password = Postgres().Password();
         },
         {"dbd", "authn_dbd", "authz_dbd"},
         "AuthBasicProvider dbd\n"
         "AuthDBDUserPWQuery \"SELECT password FROM auth_users WHERE login = %s\"\n"
         "AuthzDBDQuery \"SELECT groupname FROM auth_groups WHERE login = %s\"\n"
         "Require dbd-group staff",
         nullptr},
        {"Apache mod_authnz_ldap",
         [](TStoreSettings& s, const std::string&) {
             s = *ParseStoreUrl(Slapd().Url() + "/" + Slapd().BaseDn());
             s.Login = Slapd().AdminDn();
             s.Password = Slapd().AdminPassword();
         },
         {"ldap", "authnz_ldap"},
         nullptr,
         nullptr},
    };
    for (const TWebCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool postgres = std::string(c.Name).find("PostgreSQL") != std::string::npos;
        const bool ldap = std::string(c.Name).find("ldap") != std::string::npos;
        if ((postgres && !Postgres().Running()) || (ldap && !Slapd().Running())) continue;
        std::string directives = c.ApacheDirectives != nullptr ? c.ApacheDirectives : "";
        std::string serverDirectives =
            c.ApacheServerDirectives != nullptr ? c.ApacheServerDirectives : "";
        if (postgres)
            serverDirectives = "DBDriver pgsql\nDBDParams \"host=127.0.0.1 port=" +
                               std::to_string(Postgres().Port()) +
                               " dbname=postgres user=quorvane password=" + Postgres().Password() +
                               "\"";
        if (ldap) {
            // Without its caches, the server sees a removal at once.
            serverDirectives = "LDAPCacheEntries 0\nLDAPOpCacheEntries 0";
            directives = "AuthBasicProvider ldap\nAuthLDAPURL \"" + Slapd().Url() + "/" +
                         Slapd().BaseDn() +
                         "?uid\"\nAuthLDAPGroupAttribute member\n"
                         "AuthLDAPGroupAttributeIsDN on\nRequire ldap-group cn=staff," +
                         Slapd().BaseDn();
        }
        // The store is there before the server starts: a server that drops its rights (to
        // nobody) reads it from a folder open to all.
        TTempDir folder;
        fs::permissions(folder.Path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (size_t at; (at = serverDirectives.find("FOLDER")) != std::string::npos;)
            serverDirectives.replace(at, 6, folder.Path().string());
        TStoreSettings settings;
        c.Store(settings, folder.Path().string());
        settings.Owner = "web" + std::to_string(++gNext);
        const auto store = OpenUserStore(settings);
        store->Stage({User("webann", "ann-pw", {"staff"}), User("webbob", "bob-pw")});
        store->Commit();
        if (!postgres && !ldap) ::chmod(folder.File("auth.db").c_str(), 0644);
        apachetest::TApacheServer server(c.ApacheModules, directives, serverDirectives);
        if (!server.Available()) GTEST_SKIP() << server.SkipReason();
        EXPECT_EQ(server.Status("webann", "ann-pw"), 200) << server.ErrorLog();
        EXPECT_EQ(server.Status("webann", "wrong"), 401);
        EXPECT_EQ(server.Status("webbob", "bob-pw"), 401) << "not in the group staff";
        EXPECT_EQ(server.Status("nobody", "ann-pw"), 401);
        // Removed from the store: no longer let in.
        store->Stage({User("webbob", "bob-pw", {"staff"})});
        store->Commit();
        EXPECT_EQ(server.Status("webann", "ann-pw"), 401);
        EXPECT_EQ(server.Status("webbob", "bob-pw"), 200) << server.ErrorLog();
        store->Stage({});
        store->Commit();
    }
}

TEST(WebServers, LighttpdReadsTheSqliteStoreAndTheDirectory) {
    const struct {
        const char* Name;
        bool Ldap;
    } cases[] = {{"lighttpd mod_authn_dbi, SQLite", false}, {"lighttpd mod_authn_ldap", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Ldap && !Slapd().Running()) continue;
        TTempDir folder;
        TStoreSettings settings = *ParseStoreUrl("sqlite:" + folder.File("auth.db"));
        std::string backend =
            "server.modules += (\"mod_authn_dbi\")\nauth.backend = \"dbi\"\n"
            "auth.backend.dbi = (\"sql\" => \"SELECT password FROM auth_users WHERE login='?'\", "
            "\"dbtype\" => \"sqlite3\", \"dbname\" => \"auth.db\", \"sqlite3_dbdir\" => \"" +
            folder.Path().string() + "/\")";
        if (c.Ldap) {
            const std::string ou = "t" + std::to_string(++gNext);
            const std::string base = "ou=" + ou + "," + Slapd().BaseDn();
            ASSERT_TRUE(
                Slapd().Add("dn: " + base + "\nobjectClass: organizationalUnit\nou: " + ou + "\n"));
            settings = *ParseStoreUrl(Slapd().Url() + "/" + base);
            settings.Login = Slapd().AdminDn();
            settings.Password = Slapd().AdminPassword();
            backend = "server.modules += (\"mod_authn_ldap\")\nauth.backend = \"ldap\"\n"
                      "auth.backend.ldap.hostname = \"" +
                      Slapd().Url() +
                      "\"\n"
                      "auth.backend.ldap.base-dn = \"" +
                      base +
                      "\"\n"
                      "auth.backend.ldap.filter = \"(uid=$)\"\n";
        }
        settings.Owner = "lighttpd";
        const auto store = OpenUserStore(settings);
        store->Stage({User("ann", "ann-pw"), User("bob", "bob-pw")});
        store->Commit();
        lighttpdtest::TLighttpdServer server(backend);
        if (!server.Available()) GTEST_SKIP() << server.SkipReason();
        EXPECT_EQ(server.Status("ann", "ann-pw"), 200) << server.ErrorLog();
        EXPECT_EQ(server.Status("ann", "wrong"), 401);
        store->Stage({User("bob", "bob-pw")});
        store->Commit();
        EXPECT_EQ(server.Status("ann", "ann-pw"), 401);
        EXPECT_EQ(server.Status("bob", "bob-pw"), 200);
    }
}

} // namespace
