#pragma once

#include <QByteArray>

// Watches a document for the login form's arrival: when its forms and
// inputs last changed, and whether the person typed into it. Installed in
// the isolated world of every new document (and frame) of a login window,
// so the first look already knows how long the page has been still.
namespace PageWatchScript {

// Defines watchPage(): installs window.__larkspenWatch once per document:
// {changed: Date.now() of the last change to forms, inputs, buttons or
// frames; typed: a key the person pressed; observe(root): watch a shadow
// root too}, and returns it.
QByteArray library();
// The library and a call of watchPage(), to run as a document is created.
QByteArray onNewDocument();

} // namespace PageWatchScript
