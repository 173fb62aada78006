/*
 * Finds the scale by carrying one number through the kwinrc files, from the most general folder to
 * the user's own. XwaylandScale lists the folders and reads the files; XwaylandScaleIn parses one
 * file's text and gets the scale found so far as its fallback, so a file with no usable entry
 * leaves the earlier answer standing. Nothing is cached: each call reads the environment and files
 * again.
 */
#include "xwayland_scale.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>
#include <charconv>
#include <string>

namespace platform::kwin {

namespace {

[[nodiscard]] std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

double XwaylandScaleIn(std::string_view kwinrc, double fallback) {
    bool inGroup = false;
    double scale = fallback;
    while (!kwinrc.empty()) {
        const std::size_t end = kwinrc.find('\n');
        const std::string_view line = Trimmed(kwinrc.substr(0, end));
        // A last line without a newline must empty the view here: npos + 1 wraps to 0, which would
        // remove nothing and loop for ever.
        kwinrc.remove_prefix(end == std::string_view::npos ? kwinrc.size() : end + 1);
        if (line.starts_with('[')) {
            // "[Xwayland]", and "[Xwayland][$i]" for an entry the user may not change.
            inGroup = line.starts_with("[Xwayland]");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = Trimmed(line.substr(0, equals));
        if (key.ends_with("[$i]")) {
            key.remove_suffix(4);
        }
        if (key != "Scale") {
            continue;
        }
        const std::string value(Trimmed(line.substr(equals + 1)));
        double read = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), read);
        // The whole value must be a number, so "1.5x" is refused, and nan fails the comparisons. A
        // refused value keeps the scale so far; a later good one replaces it.
        if (error == std::errc() && rest == value.data() + value.size() && read > 0 && read <= 8) {
            scale = read;
        }
    }
    return scale;
}

double XwaylandScale() {
    // The most general file first: each later one overrides what it says.
    QStringList folders;
    const QByteArray system = qgetenv("XDG_CONFIG_DIRS");
    for (const QString& folder :
         QString::fromLocal8Bit(system.isEmpty() ? QByteArray("/etc/xdg") : system).split(':')) {
        if (!folder.isEmpty()) {
            // The variable lists the strongest folder first, so "/a:/b" becomes /b, /a, with the
            // user's folder after both.
            folders.prepend(folder);
        }
    }
    const QByteArray user = qgetenv("XDG_CONFIG_HOME");
    folders.append(user.isEmpty() ? QDir::homePath() + QStringLiteral("/.config")
                                  : QString::fromLocal8Bit(user));
    double scale = 1;
    for (const QString& folder : folders) {
        QFile file(folder + QStringLiteral("/kwinrc"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.read(1 << 20);
            scale = XwaylandScaleIn(std::string_view(text.constData(), text.size()), scale);
        }
    }
    return scale;
}

}  // namespace platform::kwin
