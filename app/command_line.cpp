/*
 * Turns the program's arguments into a StudioCommandLine. ParseCommandLine rewrites the old slash
 * switches, runs QCommandLineParser over the switches Options declares, and picks one request:
 * help, then version, then a batch run, else the window. Any switch or value it cannot accept
 * gives kRefused with a message. CommandLineHelp builds its parser from the same Options, so the
 * help lists just the switches the parser takes.
 */
#include "app/command_line.h"

#include "platform/format.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {

// What the user gave as a refusal quotes it (EchoedText): cut, and its
// control and reordering characters shown as their codes.
QString Echoed(const QString& text) {
    return QString::fromStdString(EchoedText(text.toStdString()));
}

// Every switch with its names, help line and value name. A fresh Options is made for each parse
// and for the help text; options given a value name take a value, the others are flags.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and ends.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Shows the program's version and ends.")};
    // Two long names: with single-dash words read as long options, "-nologo" matches it as well as
    // "--no-splash".
    QCommandLineOption noSplash{{QStringLiteral("no-splash"), QStringLiteral("nologo")},
                                QStringLiteral("Starts without the splash screen.")};
    // One name, "p"; ParseCommandLine turns "/p" and "-P" into "-p" first, since the parser
    // compares names with their case.
    QCommandLineOption print{
        QStringLiteral("p"),
        QStringLiteral("Prints the design's active page on the default printer and ends.")};
    // Its value is the design's path; a bare file beside --batch is refused, so this is the only
    // way a batch run gets its design.
    QCommandLineOption batch{
        QStringLiteral("batch"),
        QStringLiteral("Opens the design without a window, applies the options below in "
                       "order and ends: 0 when all is well, 1 when a check fails or the "
                       "yield is below --min-yield, 2 on an error. Ctrl+C, SIGTERM or SIGHUP "
                       "end it by that signal (a study keeps the samples done)."),
        QStringLiteral("DESIGN.qel")};
    // May be given many times, as --export may: all its values are kept in order, while the other
    // value switches are refused when repeated.
    QCommandLineOption set{
        QStringLiteral("set"),
        QStringLiteral("Sets the parameter to VALUE with its row's checks: a number, a bare one "
                       "in the row's own unit (s, A, Hz, m) whatever the row shows, engineering "
                       "letters and the unit allowed (250m, 20kHz, 100us), or an entry of its list, "
                       "e.g. \"RADIO_LINK.Req'd Range=250m\"."),
        QStringLiteral("OBJECT.Parameter=VALUE")};
    QCommandLineOption exportResult{QStringLiteral("export"),
                                    QStringLiteral("Writes a result as a CSV table, e.g. "
                                                   "FREQ_DOMAIN.LoopGain=gain.csv."),
                                    QStringLiteral("OBJECT.Result=FILE.csv")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Writes the Report page as text (.txt), or the whole design as "
                                             "File > Export Report does (.pdf)."),
                              QStringLiteral("FILE.txt|FILE.pdf")};
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("Checks the design's figures against the limits in the file, one "
                                            "'OBJECT.Figure OP VALUE' a line (OP one of < <= > >=); its "
                                            "lines go to standard error when a table or a report goes to "
                                            "standard output."),
                             QStringLiteral("LIMITS")};
    QCommandLineOption sweep{
        QStringLiteral("sweep"),
        QStringLiteral("Runs the study (a sweep or a tolerance run) set up in the file on "
                       "the design and writes its samples as CSV."),
        QStringLiteral("STUDY")};
    QCommandLineOption sweepOut{
        QStringLiteral("sweep-out"),
        QStringLiteral("Where --sweep writes its samples; standard output without it."),
        QStringLiteral("FILE.csv")};
    QCommandLineOption minYield{
        QStringLiteral("min-yield"),
        QStringLiteral("Ends with 1 when the share of --sweep's samples inside all its "
                       "limits is below PERCENT."),
        QStringLiteral("PERCENT")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Computes --sweep's samples on N workers side by side (a "
                                           "positive whole number); one per core without it."),
                            QStringLiteral("N")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QString::fromLatin1(kProgramTitleAndVersion) +
            QStringLiteral("\n\nThe help topic \"%1\" (Help > Help Topics; in the Index under "
                           "\"command line\") describes the batch run, the limits and study files, "
                           "where outputs go and the exit codes.")
                .arg(QString::fromLatin1(kCommandLineTopicTitle)));
        // Reads "-nologo" as the long option nologo, not as the letters n, o, l, o, g, o; without
        // this the old switch would be refused as unknown. "-p" still works as the long option p.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, noSplash, print, batch, set, exportResult, report, check, sweep,
                           sweepOut, minYield, jobs});
        parser.addPositionalArgument(QStringLiteral("file.qel"), QStringLiteral("The design to open."),
                                     QStringLiteral("[file.qel]"));
    }
};

} // namespace

// The first word is the program and passes through untouched; only later words are rewritten.
StudioCommandLine ParseCommandLine(const QStringList& arguments) {
    // The switches of the program's first versions: "/p" and "/nologo", in any
    // letter case, as "-p" and "-nologo" are taken; any other word that starts
    // with a slash is a path.
    QStringList words;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Case is ignored: "/P", "-P" and "/p" all become "-p", "/NoLogo" becomes "-nologo", and a
        // path such as "/home/me/a.qel" is kept as given.
        if (i > 0 && (a.compare(QStringLiteral("/p"), Qt::CaseInsensitive) == 0 ||
                      a.compare(QStringLiteral("-p"), Qt::CaseInsensitive) == 0))
            words << QStringLiteral("-p");
        else if (i > 0 && (a.compare(QStringLiteral("/nologo"), Qt::CaseInsensitive) == 0 ||
                           a.compare(QStringLiteral("-nologo"), Qt::CaseInsensitive) == 0))
            words << QStringLiteral("-nologo");
        else
            words << a;
    }
    // QCommandLineParser::parse skips the first word as the program's name, so an empty list gets
    // one.
    if (words.isEmpty()) words << QStringLiteral("qelstudio");

    StudioCommandLine line;
    Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    // Fails on an unknown switch or a switch without its value; the parser's message goes through
    // Echoed, as it may repeat what the user typed.
    if (!parser.parse(words)) {
        line.request = StudioCommandLine::Request::kRefused;
        line.refusal = Echoed(parser.errorText());
        return line;
    }
    line.splash = !parser.isSet(options.noSplash);
    line.print = parser.isSet(options.print);
    const QStringList files = parser.positionalArguments();
    // Only the first positional word is kept; outside a batch run further ones are dropped.
    if (!files.isEmpty()) line.file = files.front();
    // The first match wins: "--help --batch a.qel" asks for help, and none of the batch checks
    // below run.
    if (parser.isSet(options.help)) {
        line.request = StudioCommandLine::Request::kHelp;
    } else if (parser.isSet(options.version)) {
        line.request = StudioCommandLine::Request::kVersion;
    } else if (parser.isSet(options.batch)) {
        line.request = StudioCommandLine::Request::kBatch;
        // value() gives the last of repeated values; repeats are refused below, so the kept one is
        // the only one.
        line.batchDesign = parser.value(options.batch);
        line.sets = parser.values(options.set);
        line.exports = parser.values(options.exportResult);
        line.report = parser.value(options.report);
        line.check = parser.value(options.check);
        line.sweep = parser.value(options.sweep);
        line.sweepOut = parser.value(options.sweepOut);
        line.minYield = parser.value(options.minYield);
        // A switch of one value is given once: of two, one would be dropped
        // without a word (a report not written, limits not checked).
        if (parser.isSet(options.jobs)) {
            // A count of workers: digits only, from 1 up.
            const QString text = parser.value(options.jobs);
            // Digits only: "+4", " 4" and "-1" fail here.
            bool whole = !text.isEmpty() &&
                         std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
            // toInt returns 0 and clears whole when the digits overflow an int, e.g.
            // "99999999999"; "0" passes both tests and is refused next as below 1.
            line.jobs = whole ? text.toInt(&whole) : 0;
            if (!whole || line.jobs < 1) {
                line.request = StudioCommandLine::Request::kRefused;
                line.refusal = QStringLiteral("--jobs %1: give the number of workers, a whole number from 1.")
                                   .arg(Echoed(text));
            }
        }
        // Each later refusal overwrites the earlier text, so with several problems the message
        // said is the last failing check's.
        for (const QCommandLineOption* once :
             {&options.batch, &options.report, &options.check, &options.sweep, &options.sweepOut,
              &options.minYield, &options.jobs})
            if (parser.values(*once).size() > 1) {
                // Each option listed has a single name, so this gives e.g. "--report".
                const QString name = QStringLiteral("--") + once->names().constLast();
                line.request = StudioCommandLine::Request::kRefused;
                line.refusal =
                    QStringLiteral("%1 is given more than once: a batch run takes one %1.").arg(name);
            }
        // isEmpty also holds for an empty study name, "--sweep=", which is refused here too when
        // one of the three is given.
        if ((parser.isSet(options.sweepOut) || parser.isSet(options.minYield) ||
             parser.isSet(options.jobs)) &&
            line.sweep.isEmpty()) {
            line.request = StudioCommandLine::Request::kRefused;
            line.refusal = QStringLiteral("--sweep-out, --min-yield and --jobs need --sweep STUDY.");
        }
        // "--batch a.qel b.qel" is refused, quoting "b.qel".
        if (!files.isEmpty()) {
            line.request = StudioCommandLine::Request::kRefused;
            line.refusal =
                QStringLiteral("A batch run takes its design after --batch only: ") + Echoed(files.join(' '));
        }
    } else if (parser.isSet(options.set) || parser.isSet(options.exportResult) ||
               parser.isSet(options.report) || parser.isSet(options.check)) {
        // Outside a batch run these switches are refused, not ignored; when both groups are given,
        // only this message is said.
        line.request = StudioCommandLine::Request::kRefused;
        line.refusal = QStringLiteral("--set, --export, --report and --check need --batch DESIGN.qel.");
    } else if (parser.isSet(options.sweep) || parser.isSet(options.sweepOut) ||
               parser.isSet(options.minYield) || parser.isSet(options.jobs)) {
        line.request = StudioCommandLine::Request::kRefused;
        line.refusal =
            QStringLiteral("--sweep, --sweep-out, --min-yield and --jobs need --batch DESIGN.qel.");
    }
    return line;
}

QString CommandLineHelp() {
    Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    // The parser names the running executable, or none before an application
    // exists: the help names the program.
    QString text = parser.helpText();
    const qsizetype from = text.indexOf(QStringLiteral("Usage: "));
    const qsizetype to = text.indexOf(QStringLiteral(" [options]"));
    // "Usage: " is 7 characters; what lies between it and " [options]" is the executable's name
    // and is replaced, e.g. "Usage: /opt/bin/app [options] [file.qel]" becomes "Usage: qelstudio
    // [options] [file.qel]". With an empty name, to is 7 and the name is inserted; when either
    // marker is missing the text stays as the parser made it.
    if (from == 0 && to > from) text.replace(7, to - 7, QStringLiteral("qelstudio"));
    return text;
}
