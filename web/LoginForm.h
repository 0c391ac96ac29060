#pragma once

#include <QString>

// The document a login was allowed for: a token kept in the page's own
// isolated world, with the page's origin and address as the page named them.
// A page that navigated away holds another token, so writes and submits
// pinned to it do nothing.
struct DocumentPin
{
    QString token;
    QString origin;
    QString href;
};

// The page around the login form when it was looked for.
struct PageState
{
    int quietMs = 0; // since its forms, inputs and buttons last changed
    bool personTyped = false; // a key the person pressed in the page
    int otherOriginFrames = 0; // frames of another origin, never entered
    int closedParts = 0; // elements that may hold a closed shadow root
    // With no login form: the page's one control that says sign in, and the
    // address it leads to when it is a link.
    bool hasSignInControl = false;
    QString signInTarget;
};

// The login form a page offers, as the fill rule found it.
struct LoginForm
{
    enum Kind {
        None, // nothing that looks like a login
        Login, // a password field, with or without a user-name field
        UserNameOnly, // the first step of a two-step login
    };
    Kind kind = None;
    DocumentPin pin;
    QString action; // where its submission goes
    bool hasUserName = false;
    bool hasPassword = false;
    PageState page;
};
