#pragma once

#include <QByteArray>

// Writing into a page as a person types, and sending a form as a person
// clicks its button, so the page's own handlers, checks and frameworks see
// what they would see from the keyboard.
namespace TypingScript {

// Defines, inside a snippet's function (after the login rule):
//   put(input, value): focus, keys, the native setter, input, change;
//     true when the input holds the value afterwards;
//   leave(input): blur, as when the person moves on;
//   send(scope, last): 'sent', or 'waiting' while the form's button is
//     still disabled; throws when the form has no way to be sent.
QByteArray library();

} // namespace TypingScript
