#pragma once

#include <QByteArray>

// The rule that finds a page's login form, as password managers do, in
// JavaScript shared by both engines. The snippets of DomScripts that find,
// fill and send the login form start with this library.
namespace LoginFormScript {

// Defines, inside the snippet's function:
//   findLogin(): {kind:'login'|'user', scope, user, pw} or null, where scope
//     is the form (or the nearest common container of inputs outside any
//     form) and kind 'user' is the first step of a two-step login;
//   lastField(login), actionOf(scope, last), send(scope, last), put(input, value);
//   pinDocument(): {token, origin, href}, a token kept in this document's
//     isolated world; pinned(token, origin): whether it is still that document.
QByteArray library();

} // namespace LoginFormScript
