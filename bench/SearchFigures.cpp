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
using BenchTiming::print;

bool printSearchFigures(const QString &folder, int rows, const QString &term, const QString &category)
{
    ProgramSession session(folder);
    session.start();
    MainWindow *window = session.mainWindow();
    if (!window || window->context().rs->recordCount() != rows) {
        std::fprintf(stderr, "the main window did not load the %d records\n", rows);
        return false;
    }
    MainContext &ctx = window->context();
    QuickSearch &search = window->quickSearch();
    CategoryFilter &filter = window->categoryFilter();

    // The last keystroke of typing the term.
    const QString prefix = term.chopped(1);
    const BenchTiming::Timed keystroke = medianTimed(9, [&] { search.TextSearch->setText(prefix); },
                                                     [&] { search.TextSearch->setText(term); });
    if (!ctx.TextField[1]->text().contains(term)) {
        std::fprintf(stderr, "the quick search did not find the word\n");
        return false;
    }
    print("quicksearch_keystroke", keystroke);
    // The recordset's Find alone, for the share of the keystroke it takes.
    const QString criterion = CriterionText::contains(QStringLiteral("Description"), term);
    print("quicksearch_find_only", medianTimed(9, [&] { ctx.rs->moveFirst(); }, [&] { ctx.rs->find(criterion); }));
    // The whole term at once (pasted): after a search for another text, every
    // row up to the match is looked at.
    print("quicksearch_pasted_term",
          medianTimed(9, [&] { search.TextSearch->setText(QStringLiteral("#")); },
                      [&] { search.TextSearch->setText(term); }));
    // A keystroke that matches nothing looks at every row and empties the form.
    print("quicksearch_nomatch_keystroke",
          medianTimed(9, [&] { search.TextSearch->setText(term); }, [&] { search.TextSearch->setText(term + u'z'); }));
    search.TextSearch->setText(QString());

    ctx.TextField[2]->setText(category);
    const BenchTiming::Timed filterOn = medianTimed(9, [&] {
        filter.setChecked(false);
        ctx.TextField[2]->setText(category);
    }, [&] { filter.CheckFilter->click(); });
    print("category_filter", filterOn);
    print("category_filter_rows", ctx.rs->recordCount(), "rows");
    print("category_filter_off", medianTimed(9, [&] { filter.setChecked(true); }, [&] { filter.CheckFilter->click(); }));
    return true;
}
