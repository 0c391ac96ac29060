#include "SearchFigures.h"

#include "BenchTiming.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "records/CategoryFilter.h"
#include "records/CriterionText.h"
#include "records/QuickSearch.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QLineEdit>
#include <QToolButton>

using BenchTiming::medianTimed;

bool printSearchFigures(const QString &folder, int rows, const QString &term, const QString &category,
                        double sqlScanMs, const char *prefix)
{
    const auto name = [prefix](const char *figure) { return QByteArray(prefix) + figure; };
    const auto print = [&](const char *figure, const auto &...value) {
        BenchTiming::print(name(figure).constData(), value...);
    };
    // "<name>_ms", "<name>_cpu_ms" and "<name>_vs_sql_ratio".
    const auto printAgainstScan = [&](const char *figure, const BenchTiming::Timed &t, double scanMs) {
        print(figure, t);
        print((QByteArray(figure) + "_vs_sql_ratio").constData(), t.wall / scanMs, "x");
    };
    ProgramSession session(folder);
    session.start();
    MainWindow *window = session.mainWindow();
    if (!window || window->context().records->recordCount() != rows) {
        std::fprintf(stderr, "the main window did not load the %d records\n", rows);
        return false;
    }
    MainContext &ctx = window->context();
    QuickSearch &search = window->quickSearch();
    CategoryFilter &filter = window->categoryFilter();
    const auto found = [&](const QString &text) { return ctx.fieldBox[RecordField::Description]->text().contains(text, Qt::CaseInsensitive); };

    // The keystroke a user feels first: one letter typed into the empty box,
    // searched from the first record; the letter first appears near the end.
    // A search for another text before it keeps it from going on from the
    // last run's match.
    const QString letter = term.left(1);
    const BenchTiming::Timed firstKey = medianTimed(9, [&] {
        search.searchBox->setText(QStringLiteral("#"));
        search.searchBox->setText(QString());
    }, [&] { search.searchBox->setText(letter); });
    if (!found(term)) {
        std::fprintf(stderr, "the first key did not find the record holding the word\n");
        return false;
    }
    printAgainstScan("quicksearch_first_key", firstKey, sqlScanMs);
    // Backspace: the shorter text holds no promise about the rows before the
    // last match, so the search starts again from the first record.
    const QString shorter = term.chopped(1);
    const BenchTiming::Timed backspace = medianTimed(9, [&] { search.searchBox->setText(term); },
                                                     [&] { search.searchBox->setText(shorter); });
    if (!found(term)) {
        std::fprintf(stderr, "the Backspace did not find the record holding the word\n");
        return false;
    }
    printAgainstScan("quicksearch_backspace", backspace, sqlScanMs);
    // The whole term at once (pasted) after a search for another text: from
    // the first record too.
    printAgainstScan("quicksearch_pasted_term",
                     medianTimed(9, [&] { search.searchBox->setText(QStringLiteral("#")); },
                                 [&] { search.searchBox->setText(term); }),
                     sqlScanMs);

    // Typing on: the rows before the last match cannot hold the longer text,
    // so the search goes on from that match.
    const QString typedSoFar = term.chopped(1);
    const BenchTiming::Timed keystroke = medianTimed(9, [&] { search.searchBox->setText(typedSoFar); },
                                                     [&] { search.searchBox->setText(term); });
    if (!found(term)) {
        std::fprintf(stderr, "the quick search did not find the word\n");
        return false;
    }
    print("quicksearch_keystroke", keystroke);
    // The recordset's Find alone, from the first record, for the share of a
    // search it takes.
    const QString criterion = CriterionText::contains(QStringLiteral("Description"), term);
    print("quicksearch_find_only", medianTimed(9, [&] {
        ctx.records->moveFirst();
        ctx.records->find(QStringLiteral("Description Like '*#*'"));
        ctx.records->moveFirst();
    }, [&] { ctx.records->find(criterion); }));
    // A keystroke after the match that matches nothing: it goes on from the
    // match to the last record, then empties the form.
    print("quicksearch_nomatch_keystroke",
          medianTimed(9, [&] { search.searchBox->setText(term); }, [&] { search.searchBox->setText(term + u'z'); }));
    search.searchBox->setText(QString());

    ctx.fieldBox[RecordField::Category]->setText(category);
    const BenchTiming::Timed filterOn = medianTimed(9, [&] {
        filter.setChecked(false);
        ctx.fieldBox[RecordField::Category]->setText(category);
    }, [&] { filter.filterButton->click(); });
    printAgainstScan("category_filter", filterOn, sqlScanMs);
    print("category_filter_rows", ctx.records->recordCount(), "rows");
    print("category_filter_off", medianTimed(9, [&] { filter.setChecked(true); }, [&] { filter.filterButton->click(); }));
    return true;
}
