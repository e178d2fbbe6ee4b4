#include "sitedb/UserStore.h"

#include "base/Errors.h"
#include "base/Plugins.h"
#include "sitedb/SiteDbTexts.h"
#include "sitedb/StoresPlugin.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace quorvane {

TUserView ViewOf(const TStoredUser& user) {
    return {user.Login, user.Hash, user.Groups};
}

std::vector<TUserView> ViewsOf(const std::vector<TStoredUser>& users) {
    std::vector<TUserView> views;
    views.reserve(users.size());
    for (const TStoredUser& user : users)
        views.push_back(ViewOf(user));
    return views;
}

std::vector<TStoredUser> IUserStore::Read() {
    std::vector<TStoredUser> users;
    for (const TUserView& user : ReadInPlace())
        users.push_back({std::string(user.Login), std::string(user.Hash),
                         std::vector<std::string>(user.Groups.begin(), user.Groups.end())});
    return users;
}

char* TReadUsers::Room(std::size_t size) {
    // Chunks of 1 MiB (or one of the text's own size): a chunk never moves, so neither do the
    // views into it.
    if (FChunks.empty() || size > FRoom - FUsed) {
        FRoom = std::max<std::size_t>(std::size_t(1) << 20, size);
        FChunks.push_back(std::make_unique_for_overwrite<char[]>(FRoom));
        FUsed = 0;
    }
    char* at = FChunks.back().get() + FUsed;
    FUsed += size;
    return at;
}

void TReadUsers::Add(std::string_view login, std::string_view hash) {
    char* at = Room(login.size() + hash.size());
    std::copy(login.begin(), login.end(), at);
    std::copy(hash.begin(), hash.end(), at + login.size());
    FUsers.push_back({{at, login.size()}, {at + login.size(), hash.size()}, {}});
}

void TReadUsers::SetGroups(std::size_t index, std::vector<std::string> groups) {
    std::sort(groups.begin(), groups.end());
    FUsers.at(index).Groups = FGroups.emplace_back(std::move(groups));
}

std::vector<std::size_t> TReadUsers::SortByLogin() {
    const auto byLogin = [](const TUserView& a, const TUserView& b) { return a.Login < b.Login; };
    const auto same = [](const TUserView& a, const TUserView& b) { return a.Login == b.Login; };
    // A store reads its rows in login order already, each login once.
    if (std::is_sorted(FUsers.begin(), FUsers.end(), byLogin) &&
        std::adjacent_find(FUsers.begin(), FUsers.end(), same) == FUsers.end())
        return {};
    std::vector<std::size_t> order(FUsers.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return FUsers[a].Login < FUsers[b].Login;
    });
    // Equal logins keep the order they were read in: the last of each run stays.
    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || FUsers[order[i]].Login != FUsers[order[i + 1]].Login)
            kept.push_back(order[i]);
    std::vector<TUserView> users;
    users.reserve(kept.size());
    for (const std::size_t at : kept)
        users.push_back(FUsers[at]);
    FUsers = std::move(users);
    return kept;
}

namespace {

// The users of a list by login, in byte order; equal logins keep their order in the list. None
// when the list is in that order already, as a store reads its rows.
std::vector<const TUserView*> InLoginOrder(const std::vector<TUserView>& users) {
    const auto byLogin = [](const TUserView& a, const TUserView& b) { return a.Login < b.Login; };
    if (std::is_sorted(users.begin(), users.end(), byLogin)) return {};
    std::vector<const TUserView*> order;
    order.reserve(users.size());
    for (const TUserView& user : users)
        order.push_back(&user);
    std::stable_sort(order.begin(), order.end(),
                     [](const TUserView* a, const TUserView* b) { return a->Login < b->Login; });
    return order;
}

} // namespace

TStoreDiff DiffUsers(const std::vector<TUserView>& have, const std::vector<TUserView>& want) {
    const std::vector<const TUserView*> haveOrder = InLoginOrder(have);
    const std::vector<const TUserView*> wantOrder = InLoginOrder(want);
    const auto before = [&](std::size_t i) { return haveOrder.empty() ? &have[i] : haveOrder[i]; };
    TStoreDiff diff;
    // Both in login order: one walk through the two finds every pair.
    std::size_t b = 0;
    const auto removed = [&](std::size_t& at) {
        diff.Remove.push_back(before(at));
        const std::string_view login = before(at)->Login;
        for (++at; at < have.size() && before(at)->Login == login; ++at) {
        }
    };
    for (std::size_t w = 0; w < want.size(); ++w) {
        const TUserView* user = wantOrder.empty() ? &want[w] : wantOrder[w];
        while (b < have.size() && before(b)->Login < user->Login)
            removed(b);
        if (b < have.size() && before(b)->Login == user->Login) {
            if (*before(b) == *user)
                ++diff.Unchanged;
            else
                diff.Change.emplace_back(before(b), user);
            // A login the list holds twice stands for one user: its first.
            const std::string_view login = user->Login;
            for (++b; b < have.size() && before(b)->Login == login; ++b) {
            }
        } else {
            diff.Add.push_back(user);
        }
    }
    while (b < have.size())
        removed(b);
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

namespace {

// Where the user part of `url` ("scheme://USER:PASSWORD@host...") lies: [first, at), the "@"
// at `at`; none when the address has no user part.
struct TUserInfo {
    std::size_t First = std::string::npos, At = std::string::npos;
    bool Found() const { return At != std::string::npos; }
};

TUserInfo FindUserInfo(const std::string& url) {
    TUserInfo info;
    const std::size_t slashes = url.find("//");
    if (slashes == std::string::npos) return info;
    const std::size_t first = slashes + 2;
    const std::size_t end = std::min(url.find_first_of("/?#", first), url.size());
    // The last "@" of the authority: a password may hold one unescaped.
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < first) return info;
    info.First = first;
    info.At = at;
    return info;
}

// The URL's parameters after "?", as key and value, percent escapes decoded.
std::vector<std::pair<std::string, std::string>> UrlParameters(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::size_t question = url.find('?');
    if (question == std::string::npos) return out;
    const std::string query = url.substr(question + 1, url.find('#', question) - question - 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, amp - start);
        const std::size_t eq = item.find('=');
        if (!item.empty())
            out.emplace_back(PercentDecoded(item.substr(0, eq)),
                             eq == std::string::npos ? std::string()
                                                     : PercentDecoded(item.substr(eq + 1)));
        start = amp + 1;
    }
    return out;
}

bool KnownTlsMode(const std::string& mode) {
    for (const char* known : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"})
        if (mode == known) return true;
    return false;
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
        for (const auto& [key, value] : UrlParameters(url)) {
            if (key == "sslmode") {
                if (!KnownTlsMode(value)) return std::nullopt;
                settings.TlsMode = value;
            } else if (key == "user") {
                settings.Login = value;
            }
        }
        if (const TUserInfo info = FindUserInfo(url); info.Found()) {
            const std::string user = url.substr(info.First, info.At - info.First);
            if (user.find(':') != 0)
                settings.Login = PercentDecoded(user.substr(0, user.find(':')));
        }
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

bool StoreUrlHoldsPassword(const std::string& url) {
    if (const TUserInfo info = FindUserInfo(url); info.Found()) {
        const std::size_t colon = url.find(':', info.First);
        if (colon < info.At) return true;
    }
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://"))
        for (const auto& [key, value] : UrlParameters(url))
            if (key == "password") return true;
    return false;
}

void CheckNewStoreUrl(const std::string& url) {
    if (StoreUrlHoldsPassword(url)) throw EQuorvaneError(Msg(texts::StoreUrlHoldsPassword));
    if (!ParseStoreUrl(url)) throw EQuorvaneError(Msg(texts::StoreUrlInvalid, url));
}

std::string WithoutUserInfo(const std::string& url) {
    const TUserInfo info = FindUserInfo(url);
    if (!info.Found()) return url;
    return url.substr(0, info.First) + url.substr(info.At + 1);
}

std::string StoreUrlWithoutPassword(const std::string& url) {
    std::string out = url;
    if (const TUserInfo info = FindUserInfo(out); info.Found()) {
        const std::size_t colon = out.find(':', info.First);
        if (colon < info.At) out.erase(colon, info.At - colon);
    }
    const std::size_t question = out.find('?');
    if (question == std::string::npos) return out;
    std::string query, kept = out.substr(0, question);
    std::size_t start = question + 1;
    while (start <= out.size()) {
        const std::size_t amp = std::min(out.find('&', start), out.size());
        const std::string item = out.substr(start, amp - start);
        if (!item.empty() && PercentDecoded(item.substr(0, item.find('='))) != "password")
            query += (query.empty() ? "" : "&") + item;
        start = amp + 1;
    }
    return query.empty() ? kept : kept + "?" + query;
}

std::string StoreDisplayName(const TStoreSettings& settings) {
    switch (settings.Kind) {
    case TStoreKind::Sqlite:
        return "sqlite:" + settings.Location;
    case TStoreKind::Ldap:
        return WithoutUserInfo(settings.Location) + "/" + settings.BaseDn;
    case TStoreKind::Postgres:
        break;
    }
    // postgresql://user:secret@host/db: the secret is left out.
    std::string url = settings.Location.substr(0, settings.Location.find('?'));
    if (const TUserInfo info = FindUserInfo(url); info.Found()) {
        const std::size_t colon = url.find(':', info.First);
        if (colon < info.At) url.erase(colon, info.At - colon);
    }
    return url;
}

std::string StoreShownName(const TStoreSettings& settings) {
    if (settings.Kind == TStoreKind::Postgres)
        return WithoutUserInfo(settings.Location.substr(0, settings.Location.find('?')));
    return WithoutUserInfo(StoreDisplayName(settings));
}

std::unique_ptr<IUserStore> OpenUserStore(const TStoreSettings& settings) {
    static const IStoreOpener* const opener =
        reinterpret_cast<TStoresEntry>(PluginEntry(KStoresPlugin, KStoresEntry))();
    return opener->Open(settings);
}

} // namespace quorvane
