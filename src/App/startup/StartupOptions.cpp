/*
 * Turns the command line into StartupOptions in one pass: "-h" sets the hidden flag, and six
 * valued options are matched by name through a table of member pointers. road() then picks between
 * a normal run and a resource pull.
 */
#include "startup/StartupOptions.h"

#include <QDebug>

StartupOptions::Road StartupOptions::road() const {
    // All three of vid, pid and model are needed. For example, "-vid 1 -pid 2 -model X -mode NoUI"
    // gives a headless pull, and the same without -mode gives a pull with a window.
    if (vid.isEmpty() || pid.isEmpty() || model.isEmpty())
        return Road::Normal;
    return mode.contains(QLatin1String("noui"), Qt::CaseInsensitive) ? Road::ResourcePullHeadless
                                                                     : Road::ResourcePullWindow;
}

StartupOptions StartupOptions::parse(const QStringList& arguments) {
    StartupOptions options;
    const struct {
        const char* name;
        // A pointer to a member lets one loop fill whichever field the matched name names.
        QString StartupOptions::*value;
    } valued[] = {{"-vid", &StartupOptions::vid},     {"-pid", &StartupOptions::pid},
                  {"-model", &StartupOptions::model}, {"-usagePage", &StartupOptions::usagePage},
                  {"-mode", &StartupOptions::mode},   {"-tenantName", &StartupOptions::tenantName}};
    for (const QString& argument : arguments) {
        qDebug().noquote() << "param " << argument;
        if (argument.compare(QLatin1String("-h"), Qt::CaseInsensitive) == 0) {
            options.hidden = true;
            continue;
        }
        for (const auto& option : valued) {
            if (argument.compare(QLatin1String(option.name), Qt::CaseInsensitive) != 0)
                continue;
            const int at = arguments.indexOf(argument);
            options.*option.value = at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
            // Each argument sets at most one field.
            break;
        }
    }
    return options;
}
