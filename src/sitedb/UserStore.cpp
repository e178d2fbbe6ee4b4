#include "sitedb/UserStore.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace quorvane {

TStoreDiff DiffUsers(const std::vector<TStoredUser>& have, const std::vector<TStoredUser>& want) {
    std::map<std::string, const TStoredUser*> before;
    for (const TStoredUser& user : have)
        before.emplace(user.Login, &user);
    std::vector<const TStoredUser*> wanted;
    wanted.reserve(want.size());
    for (const TStoredUser& user : want)
        wanted.push_back(&user);
    std::sort(wanted.begin(), wanted.end(),
              [](const TStoredUser* a, const TStoredUser* b) { return a->Login < b->Login; });
    TStoreDiff diff;
    for (const TStoredUser* user : wanted) {
        const auto found = before.find(user->Login);
        if (found == before.end()) {
            diff.Add.push_back(user);
            continue;
        }
        if (*found->second == *user)
            ++diff.Unchanged;
        else
            diff.Change.emplace_back(found->second, user);
        before.erase(found);
    }
    for (const auto& [login, user] : before)
        diff.Remove.push_back(user);
    return diff;
}

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::optional<TStoreSettings> ParseStoreUrl(const std::string& url) {
    TStoreSettings settings;
    if (StartsWith(url, "sqlite:")) {
        settings.Kind = TStoreKind::Sqlite;
        settings.Location = url.substr(7);
        if (StartsWith(settings.Location, "//")) settings.Location = settings.Location.substr(2);
        if (settings.Location.empty()) return std::nullopt;
        return settings;
    }
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
        settings.Kind = TStoreKind::Postgres;
        settings.Location = url;
        return settings;
    }
    if (StartsWith(url, "ldap://") || StartsWith(url, "ldaps://")) {
        settings.Kind = TStoreKind::Ldap;
        const std::size_t hostStart = url.find("//") + 2;
        const std::size_t slash = url.find('/', hostStart);
        settings.Location = url.substr(0, slash);
        if (slash != std::string::npos) {
            std::string dn = url.substr(slash + 1);
            dn = dn.substr(0, dn.find('?'));
            settings.BaseDn = PercentDecoded(dn);
        }
        if (settings.Location.size() <= hostStart || settings.BaseDn.empty()) return std::nullopt;
        return settings;
    }
    return std::nullopt;
}

std::string StoreDisplayName(const TStoreSettings& settings) {
    switch (settings.Kind) {
    case TStoreKind::Sqlite:
        return "sqlite:" + settings.Location;
    case TStoreKind::Ldap:
        return settings.Location + "/" + settings.BaseDn;
    case TStoreKind::Postgres:
        break;
    }
    // postgresql://user:secret@host/db: the secret is left out.
    std::string url = settings.Location;
    const std::size_t hostStart = url.find("//");
    const std::size_t at = url.find('@', hostStart == std::string::npos ? 0 : hostStart);
    const std::size_t slash = url.find('/', hostStart == std::string::npos ? 0 : hostStart + 2);
    if (hostStart != std::string::npos && at != std::string::npos &&
        (slash == std::string::npos || at < slash)) {
        const std::size_t colon = url.find(':', hostStart + 2);
        if (colon != std::string::npos && colon < at) url.erase(colon, at - colon);
    }
    return url.substr(0, url.find('?'));
}

std::unique_ptr<IUserStore> OpenUserStore(const TStoreSettings& settings) {
    switch (settings.Kind) {
    case TStoreKind::Sqlite:
        return OpenSqliteStore(settings);
    case TStoreKind::Postgres:
        return OpenPostgresStore(settings);
    case TStoreKind::Ldap:
        return OpenLdapStore(settings);
    }
    return nullptr;
}

} // namespace quorvane
