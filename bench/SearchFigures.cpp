#include "SearchFigures.h"

#include "BenchTiming.h"

#include "app/Form1.h"
#include "app/Module1.h"
#include "records/CategoryFilter.h"
#include "records/CriterionText.h"
#include "records/QuickSearch.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QLineEdit>
#include <QToolButton>

using BenchTiming::median;
using BenchTiming::print;

bool printSearchFigures(const QString &folder, int rows, const QString &term, const QString &category)
{
    Module1 module(folder);
    module.start();
    Form1 *window = module.mainWindow();
    if (!window || window->context().rs->recordCount() != rows) {
        std::fprintf(stderr, "the main window did not load the %d records\n", rows);
        return false;
    }
    MainContext &ctx = window->context();
    QuickSearch &search = window->quickSearch();
    CategoryFilter &filter = window->categoryFilter();

    // The last keystroke of typing the term.
    const QString prefix = term.chopped(1);
    const double keystroke = median(9, [&] { search.TextSearch->setText(prefix); },
                                    [&] { search.TextSearch->setText(term); });
    if (!ctx.TextField[1]->text().contains(term)) {
        std::fprintf(stderr, "the quick search did not find the word\n");
        return false;
    }
    print("quicksearch_keystroke_ms", keystroke, "ms");
    // The recordset's Find alone, for the share of the keystroke it takes.
    const QString criterion = CriterionText::contains(QStringLiteral("Description"), term);
    print("quicksearch_find_only_ms",
          median(9, [&] { ctx.rs->moveFirst(); }, [&] { ctx.rs->find(criterion); }), "ms");
    // A keystroke that matches nothing looks at every row and empties the form.
    print("quicksearch_nomatch_keystroke_ms",
          median(9, [&] { search.TextSearch->setText(term); },
                 [&] { search.TextSearch->setText(term + u'z'); }),
          "ms");
    search.TextSearch->setText(QString());

    ctx.TextField[2]->setText(category);
    const double filterOn = median(9, [&] {
        filter.setChecked(false);
        ctx.TextField[2]->setText(category);
    }, [&] { filter.CheckFilter->click(); });
    print("category_filter_ms", filterOn, "ms");
    print("category_filter_rows", ctx.rs->recordCount(), "rows");
    print("category_filter_off_ms",
          median(9, [&] { filter.setChecked(true); }, [&] { filter.CheckFilter->click(); }), "ms");
    return true;
}
