// pelorin-desktop-entry <template> <output> <program>
//
// Writes the application menu entry at install time: the template with its Exec set to the
// installed program, quoted by the same rule as the entries the program writes itself.
#include "systems/DesktopEntry.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: pelorin-desktop-entry <template> <output> <program>\n");
        return 2;
    }
    bool ok = false;
    DesktopEntry entry = DesktopEntry::read(args.at(1), &ok);
    if (!ok) {
        std::fprintf(stderr, "pelorin-desktop-entry: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    entry.setValue(QStringLiteral("Exec"), DesktopEntry::quoteExecArgument(args.at(3)));
    QString error;
    if (!entry.write(args.at(2), &error)) {
        std::fprintf(stderr, "pelorin-desktop-entry: cannot write %s: %s\n", qPrintable(args.at(2)),
                     qPrintable(error));
        return 1;
    }
    return 0;
}
