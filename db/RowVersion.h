#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

// The version of a stamped row (see ChangeStamps): how many changes each
// writer made to it, a writer being one opening of one copy of the file for
// writing. A version follows from another when it counts at least as many
// changes of every writer; when neither follows from the other, each copy
// changed the row after the last version the two had in common. Kept in the
// file as a JSON object, {"writer":count,...}.
class RowVersion
{
public:
    enum class Order { Same, Earlier, Later, Apart };

    RowVersion() = default;
    // Text that is not such an object reads as a row never changed.
    static RowVersion fromJson(const QByteArray &json);
    // Writers in order, so that equal versions give equal text.
    QByteArray toJson() const;

    // Where this version stands to `other`: Earlier when `other` follows
    // from it.
    Order compare(const RowVersion &other) const;
    // The first version that follows from both: what a merge of the two makes.
    RowVersion joined(const RowVersion &other) const;

private:
    std::vector<std::pair<QByteArray, qint64>> counts_; // by writer
};
