#include "base/page_identity.h"

namespace tavrel {

namespace {

// The scheme in lower case, "" when the address has none.
std::string scheme_of(const std::string& address) {
    std::string scheme;
    for (char c : address) {
        if (c == ':') return scheme;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(more && !scheme.empty())) return {};
        scheme += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return {};
}

}  // namespace

int32_t page_identity(const std::string& address, int32_t connection, bool own_page) {
    if (own_page) return PageIdentity::OwnPage;
    const std::string scheme = scheme_of(address);
    if (scheme == "https") {
        // The view reports the connection after the address; a report that
        // belongs to no secure page never earns more than "not secure".
        if (connection == Connection::Valid) return PageIdentity::Secure;
        if (connection == Connection::Accepted) return PageIdentity::Accepted;
        return PageIdentity::NotSecure;
    }
    // What is typed or sent on these reaches the network as it is.
    if (scheme == "http" || scheme == "ftp" || scheme == "ws") return PageIdentity::NotSecure;
    if (scheme == "about") {
        const std::string rest = address.substr(6);
        return rest == "blank" || rest.empty() ? PageIdentity::None : PageIdentity::OwnPage;
    }
    return PageIdentity::None;
}

}  // namespace tavrel
