#pragma once

// The parsed form of a criterion, shared by its parser and the evaluators
// that walk it.

#include "Criterion.h"
#include "LikePattern.h"

#include <QByteArray>

#include <memory>

struct Criterion::Node {
    enum Type { And, Or, Not, Compare } type = Compare;
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Like, NotLike, IsNull, IsNotNull };
    std::unique_ptr<Node> left, right;

    int column = -1;
    Kind kind = Kind::Text;
    Op op = Op::Eq;
    // The literal, in every form a comparison may need.
    QString text;
    QByteArray lowerAscii; // set when the literal is ASCII
    bool asciiLiteral = false;
    bool hasNumber = false;
    double number = 0;
    bool numberToken = false; // written unquoted as a number
    qint64 day = -1;          // reads as a date
    std::unique_ptr<LikePattern> pattern;

    // Whether a comparison node holds for one cell of its column.
    bool holds(const Cell &cell) const;
};
