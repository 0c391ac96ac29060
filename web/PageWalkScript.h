#pragma once

#include <QByteArray>

// How a login snippet sees a page: every element in one composed order,
// through open shadow roots (and closed ones the engine handed over) and
// same-origin frames, and whether a person can see and reach an element.
namespace PageWalkScript {

// Defines, inside a snippet's function:
//   walk(): {all, at, docs, frames, closed}: the elements in composed order,
//     their positions, the documents entered (the page's and its frames'),
//     and the frames of other origins and suspected closed shadow
//     roots it could not enter;
//   up(e), within(e, scope), closest(e, selector), before(a, b),
//   elementsIn(scope, selector): the composed tree's parent, containment,
//     order and query;
//   shown(e), usable(e), reachable(e): what a person can see, type into and
//     click; low, attr, list, type, styleOf: small helpers.
QByteArray library();

} // namespace PageWalkScript
