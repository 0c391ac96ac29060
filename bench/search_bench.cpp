// Quick search and category filter on 100,000 records: the whole main
// window comes up on an encrypted file in a temporary folder, then one
// keystroke of the quick search (criterion, Find, PUpdateFields) and one
// switch of the category filter are timed as the user would run them.
// Prints "name: value unit" lines.

#include "app/Form1.h"
#include "app/Module1.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
#include "records/CategoryFilter.h"
#include "records/CriterionText.h"
#include "records/QuickSearch.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 100000;
// generate writes 100 inserts of 1,000 rows each. Rows must be a multiple of Batch, or the last
// batch writes past Rows and the load check in main fails.
constexpr int Batch = 1000;
// A word in one description only, near the end: the search that finds it
// looks at almost every row.
constexpr int RareRow = 99000;
// The keystroke runs type this word up to its last letter. It must not be one of Words, or it
// would match more than one row.
const QString RareTerm = QStringLiteral("quasar");

const char *const Words[] = {"account", "bank", "savings", "insurance", "doctor", "garden", "school",
                             "invoice", "warranty", "travel", "hotel", "passport", "car", "repair",
                             "rent", "water", "phone", "internet", "pension", "tax", "club", "library",
                             "credit", "online", "order", "password", "office", "project", "family",
                             "holiday", "roof", "kitchen", "vet", "charity", "software", "backup"};
const char *const Categories[] = {"Bank", "Business", "Contacts", "Credit Cards", "Education",
                                  "Family", "Health", "Home", "Insurance", "Internet", "Personal",
                                  "Shopping", "Software", "Travel", "Work"};

// Rows of realistic text, written in batches of multi-row inserts.
void generate(const QString &path)
{
    Connection cn;
    cn.open(path, DbPassword::defaultValue());
    // With a fixed seed, every run writes the same records.
    QRandomGenerator rng(20110101);
    auto pick = [&](const auto &list) {
        return QString::fromLatin1(list[rng.bounded(int(std::size(list)))]);
    };
    auto words = [&](int n) {
        QStringList w;
        for (int i = 0; i < n; ++i)
            w << pick(Words);
        return w.join(u' ');
    };
    for (int first = 0; first < Rows; first += Batch) {
        QStringList values;
        for (int row = first; row < first + Batch; ++row) {
            // Descriptions have 3 to 7 words. Only the row with index 99,000 gets the rare term
            // appended.
            QString description = words(3 + rng.bounded(5));
            if (row == RareRow)
                description += u' ' + RareTerm;
            // Thirteen texts, in the column order of the INSERT below. Dates take a month of 1 to
            // 12, a day of 1 to 28 and a year of 2000 to 2024, and FileID is REF- followed by the
            // row index.
            const QStringList texts = {
                description,
                pick(Categories),
                QStringLiteral("%1/%2/%3").arg(1 + rng.bounded(12)).arg(1 + rng.bounded(28)).arg(2000 + rng.bounded(25)),
                words(10 + rng.bounded(30)),
                QStringLiteral("REF-%1").arg(row),
                QStringLiteral("https://www.site%1.example/login").arg(rng.bounded(5000)),
                words(20 + rng.bounded(60)),
                QStringLiteral("%1 High Street\r\nTown %2").arg(rng.bounded(200)).arg(rng.bounded(90)),
                QStringLiteral("0%1 %2").arg(1000 + rng.bounded(9000)).arg(100000 + rng.bounded(900000)),
                QStringLiteral("user%1@mail.example").arg(rng.bounded(100000)),
                QStringLiteral("Company %1").arg(rng.bounded(3000)),
                QStringLiteral("user%1").arg(rng.bounded(100000)),
                QStringLiteral("pw%1").arg(rng.bounded(1000000)),
            };
            QStringList quoted;
            for (const QString &t : texts)
                quoted << CriterionText::quoted(t); // an SQL literal quotes alike
            values << QLatin1Char('(') + quoted.join(u',') + QLatin1Char(')');
        }
        // Each batch is one transaction holding one multi-row INSERT.
        cn.execute(QStringLiteral("BEGIN; INSERT INTO Notes (Description, Category, Date, Comment, "
                                  "FileID, Link, Note, Address, Phone, Email, Company, UserID, Pwd) "
                                  "VALUES ")
                   + values.join(u',') + QStringLiteral("; COMMIT;"));
    }
}

// Only run is timed, and prepare puts the starting state back before each run. With 9 runs the
// fifth of the sorted times (index 4) is returned. With an even count it is the upper of the two
// middle ones.
double median(int runs, const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    // The flush puts each line out at once, even while a later measurement is still running.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Larkspen.mdb"));
    Schema::createEmptyDatabase(path, DbPassword::defaultValue());
    generate(path);

    Module1 module(dir.path());
    module.start();
    Form1 *window = module.mainWindow();
    // Any count other than Rows stops the program with exit code 1 before anything is timed.
    if (!window || window->context().rs->recordCount() != Rows) {
        std::fprintf(stderr, "the main window did not load the %d records\n", Rows);
        return 1;
    }
    MainContext &ctx = window->context();
    QuickSearch &search = window->quickSearch();
    CategoryFilter &filter = window->categoryFilter();
    print("rows", Rows, "rows");

    // The last keystroke of typing the rare word: its only match is row 99,000.
    const QString prefix = RareTerm.chopped(1);
    const double keystroke = median(9, [&] { search.TextSearch->setText(prefix); },
                                    [&] { search.TextSearch->setText(RareTerm); });
    // The field at index 1 showing the word confirms that the keystroke reached the record.
    if (!ctx.TextField[1]->text().contains(RareTerm)) {
        std::fprintf(stderr, "the quick search did not find the word\n");
        return 1;
    }
    print("quicksearch_keystroke_ms", keystroke, "ms");
    // The recordset's Find alone, for the share of the keystroke it takes.
    const QString criterion = CriterionText::contains(QStringLiteral("Description"), RareTerm);
    // moveFirst before each Find makes every run search from the first record.
    const double find = median(9, [&] { ctx.rs->moveFirst(); }, [&] { ctx.rs->find(criterion); });
    print("quicksearch_find_only_ms", find, "ms");
    // A keystroke that matches nothing looks at every row and empties the form.
    const double nothing = median(9, [&] { search.TextSearch->setText(RareTerm); },
                                  [&] { search.TextSearch->setText(RareTerm + u'z'); });
    print("quicksearch_nomatch_keystroke_ms", nothing, "ms");
    // An empty search box leaves all records in place for the filter runs.
    search.TextSearch->setText(QString());

    ctx.TextField[2]->setText(QStringLiteral("Bank"));
    // Prepare turns the filter off and writes Bank again, so each timed click turns the filter on
    // for the same category.
    const double filterOn = median(9, [&] {
        filter.setChecked(false);
        ctx.TextField[2]->setText(QStringLiteral("Bank"));
    }, [&] { filter.CheckFilter->click(); });
    print("category_filter_ms", filterOn, "ms");
    // This is read right after the last filter-on run, so it counts the Bank records.
    print("category_filter_rows", ctx.rs->recordCount(), "rows");
    // Prepare turns the filter on, so each click times switching it off.
    const double filterOff = median(9, [&] { filter.setChecked(true); },
                                    [&] { filter.CheckFilter->click(); });
    print("category_filter_off_ms", filterOff, "ms");
    return 0;
}
