// Writes icon 128 as the PNG files of the hicolor icon theme, so that an
// installed Wixen shows the same picture in the desktop's menus as in its
// window: <folder>/<size>x<size>/apps/wixen.png for each size given.

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QString>

#include "shell/ResourceImages.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int index = 2; index < argc; ++index) {
        const int size = std::atoi(argv[index]);
        if (size <= 0) {
            std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[index]);
            return 2;
        }
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps) || !ResourceImages::RenderWixenIcon(size).save(apps + QStringLiteral("/wixen.png"))) {
            std::fprintf(stderr, "%s: cannot write %s/wixen.png\n", argv[0], qPrintable(apps));
            return 1;
        }
    }
    return 0;
}
