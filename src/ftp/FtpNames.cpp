#include "base/AsciiCase.h"
#include "base/Crypto.h"
#include "ftp/Ftp.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// What the programs know of servers without talking to one: addresses, replies, listings, key
// files and fingerprints. The clients themselves (libcurl, libssh2) are the transfers' plugin.

namespace quorvane {

std::string Base64(const unsigned char* data, size_t size, bool pad) {
    std::string out = crypto::Base64Encode(data, size);
    while (!pad && !out.empty() && out.back() == '=') {
        out.pop_back();
    }
    return out;
}

namespace {

std::string Unbase64(const std::string& text) {
    std::string clean;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            clean += c;
        }
    }
    if (clean.empty() || clean.size() % 4 != 0) {
        return std::string();
    }
    return crypto::Base64Decode(clean).value_or(std::string());
}

} // namespace

std::uint16_t DefaultPort(TTransferProtocol protocol) {
    switch (protocol) {
    case TTransferProtocol::Ftp:
    case TTransferProtocol::FtpExplicitTls:
        return 21;
    case TTransferProtocol::FtpImplicitTls:
        return 990;
    case TTransferProtocol::Sftp:
        return 22;
    }
    return 21;
}

bool SafeForServer(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string SshKeyFingerprint(const std::string& keyBlob) {
    unsigned char digest[crypto::DigestBytes(crypto::TDigestKind::Sha256)];
    crypto::Digest(crypto::TDigestKind::Sha256, keyBlob.data(), keyBlob.size(), digest);
    return "SHA256:" + Base64(digest, sizeof digest, false);
}

bool PrivateKeyNeedsPassphrase(const std::string& keyFile) {
    std::ifstream in(keyFile, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (text.find("ENCRYPTED") != std::string::npos) {
        return true; // PEM: "Proc-Type: 4,ENCRYPTED" or "BEGIN ENCRYPTED PRIVATE KEY"
    }
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const size_t from = text.find(begin);
    if (from == std::string::npos) {
        return false;
    }
    const size_t to = text.find("-----END", from + begin.size());
    const std::string blob = Unbase64(text.substr(from + begin.size(), to - from - begin.size()));
    // "openssh-key-v1\0", then the cipher name as a length-prefixed string.
    const std::string magic("openssh-key-v1\0", 15);
    if (blob.size() < magic.size() + 4 || blob.compare(0, magic.size(), magic) != 0) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data()) + magic.size();
    const size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
    if (magic.size() + 4 + length > blob.size()) {
        return false;
    }
    return blob.compare(magic.size() + 4, length, "none") != 0;
}

TFtpAddress ParseFtpHost(const std::string& text) {
    TFtpAddress result;
    std::string host;
    std::string port;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            return result;
        }
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return result;
            }
            hasPort = true;
            port = rest.substr(1);
        }
    } else {
        const size_t first = text.find(':');
        if (first != std::string::npos && text.find(':', first + 1) == std::string::npos) {
            host = text.substr(0, first);
            hasPort = true;
            port = text.substr(first + 1);
        } else {
            host = text; // a name, or a bare IPv6 address (several colons)
        }
    }
    if (host.empty()) {
        return result;
    }
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || std::strchr("/?#@[]\\", c) != nullptr) {
            return result;
        }
    }
    if (hasPort) {
        if (port.empty() || port.size() > 5) {
            return result;
        }
        unsigned value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9') {
                return result;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) {
            return result;
        }
        result.Port = static_cast<std::uint16_t>(value);
    }
    result.Host = host;
    result.Valid = true;
    return result;
}

std::string FtpReplyMessage(std::string reply) {
    // Empty lines at the end would otherwise count as the last line and leave no text.
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) {
        reply.pop_back();
    }
    // Keep the last line only.
    for (size_t lf = reply.find('\n'); lf != std::string::npos && lf != reply.size() - 1;
         lf = reply.find('\n')) {
        reply.erase(0, lf + 1);
    }
    // The reply code, and whatever digits and blanks follow it.
    size_t skip = 0;
    while (skip < reply.size() && std::strchr("1234567890 ", reply[skip]) != nullptr &&
           reply[skip] != '\0') {
        ++skip;
    }
    reply.erase(0, skip);
    const size_t nul = reply.find('\0');
    if (nul != std::string::npos) {
        reply.resize(nul);
    }
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) {
        reply.pop_back();
    }
    return reply;
}

namespace {

// A decimal byte count of at most 18 digits.
std::optional<std::int64_t> ByteCount(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::int64_t> MlstSize(const std::string& reply) {
    for (std::string line : Lines(reply)) {
        if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) != 0) continue;
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // "fact=value;fact=value; name": the facts end at the blank before the name.
        const std::string facts = line.substr(start, line.find(' ', start) - start);
        std::istringstream in(facts);
        for (std::string fact; std::getline(in, fact, ';');) {
            const size_t eq = fact.find('=');
            if (eq != std::string::npos && ToAsciiLower(fact.substr(0, eq)) == "size")
                return ByteCount(fact.substr(eq + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ListingSize(const std::string& listing, const std::string& name) {
    const std::string base = BaseName(name);
    const auto names = [&](const std::string& shown) {
        return shown == base || shown == name ||
               (shown.size() > base.size() && BaseName(shown) == base);
    };
    for (const std::string& line : Lines(listing)) {
        // Fields and where each begins, so the name keeps its blanks.
        std::vector<std::string> fields;
        std::vector<size_t> starts;
        for (size_t i = 0; i < line.size();) {
            const size_t from = line.find_first_not_of(' ', i);
            if (from == std::string::npos) break;
            const size_t to = std::min(line.find(' ', from), line.size());
            fields.push_back(line.substr(from, to - from));
            starts.push_back(from);
            i = to;
        }
        // Unix: "-rw-r--r-- 1 owner group SIZE Mon DD HH:MM name", regular files only.
        if (fields.size() >= 9 && fields[0].size() >= 10 && fields[0][0] == '-' &&
            names(line.substr(starts[8])))
            return ByteCount(fields[4]);
        // DOS: "06-25-24  10:00AM  SIZE name" (a folder shows "<DIR>" instead of its size).
        if (fields.size() >= 4 && fields[0].size() >= 8 && fields[0][2] == '-' &&
            names(line.substr(starts[3])))
            return ByteCount(fields[2]);
    }
    return std::nullopt;
}

std::vector<std::string> DefaultSshKeyFiles() {
    std::vector<std::string> keys;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return keys;
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string path = std::string(home) + "/.ssh/" + name;
        if (::access(path.c_str(), R_OK) == 0 && !PrivateKeyNeedsPassphrase(path))
            keys.push_back(path);
    }
    return keys;
}

bool SshKeysAtHand() {
    const char* socket = std::getenv("SSH_AUTH_SOCK");
    return (socket != nullptr && socket[0] != '\0') || !DefaultSshKeyFiles().empty();
}

} // namespace quorvane
