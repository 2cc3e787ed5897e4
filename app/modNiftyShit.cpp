/*
 * Loads window icons from the program's resources, and locates, reads and writes the settings
 * file. The write test, the read and the write all build their path with SettingsFilePath, so the
 * same folder and base name lead all three to the same file. Failures are not reported: an icon
 * that cannot be loaded comes back empty, and a failed write is dropped.
 */
#include "app/modNiftyShit.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include "codec/icon_group.h"
#include "common/profile_file.h"
#include "common/safe_file.h"

namespace pelloran {
namespace {

// One more than the longest value that can be read, 511 bytes.
constexpr std::size_t kIniBufferSize = 512;

QIcon LoadIconGroup(const QString& name) {
    // The leading colon makes Qt look in the resources compiled into the program, not on disk.
    QFile file(":/icons/" + name + ".ico");
    QIcon icon;
    if (!file.open(QIODevice::ReadOnly)) return icon;
    const QByteArray bytes = file.readAll();
    const auto images = DecodeIconGroup(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
    if (!images) return icon;
    for (const IconImage& image : *images) {
        QImage picture(image.width, image.height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < image.width; ++x) {
                // The pixels lie row after row: in an image 32 wide, x 5 of row 2 is at 2 * 32 + 5
                // = 69. QRgb has the layout of Format_ARGB32, so they are copied unchanged.
                row[x] = image.argb[static_cast<std::size_t>(y * image.width + x)];
            }
        }
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

}  // namespace

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

bool SettingsWritableIn(const QString& folder, const QString& baseName) {
    return MayReplaceOrCreate(SettingsFilePath(folder, baseName).toStdString());
}

QString UserSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/pelloran";
}

// Tests nothing itself: the caller passes in whether the program's folder can be written.
QString SettingsFolder(const QString& programFolder, bool programFolderWritable, const QString& userFolder) {
    return programFolderWritable ? programFolder : userFolder;
}

QString SettingsFilePath(const QString& folder, const QString& baseName) {
    QString path = folder;
    if (!path.endsWith('/')) path += '/';
    return path + baseName + ".ini";
}

void SetWindowIcons(QWidget* window, const QString& iconName, bool alsoOwner) {
    if (window == nullptr) return;
    QWidget* owner = nullptr;
    if (alsoOwner) {
        // Climbs from window to parent window until there is no parent, so a dialog opened from
        // another dialog still reaches the outermost window.
        owner = window->window();
        while (owner->parentWidget() != nullptr) owner = owner->parentWidget()->window();
    }
    const QIcon icon = LoadIconGroup(iconName);
    // A window that is its own outermost window gets the icon just once, below.
    if (owner != nullptr && owner != window) owner->setWindowIcon(icon);
    window->setWindowIcon(icon);
}

std::string ReadIniValue(const QString& baseName, const std::string& section, const std::string& key,
                         const QString& folder) {
    const std::string path = SettingsFilePath(folder, baseName).toStdString();
    // The empty string is the default, so a missing key and an empty value look the same to the
    // caller.
    return ReadProfileString(path, section, key, "", kIniBufferSize);
}

void WriteIniValue(const QString& baseName, const std::string& section, const std::string& key,
                   const std::string& value, const QString& folder) {
    const std::string path = SettingsFilePath(folder, baseName).toStdString();
    (void)WriteProfileString(path, section, key, value);
}

}  // namespace pelloran
