#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>
#include <memory>

namespace pelloran {
namespace {

// The older full catalogues (Swedish has no other) keep the standard
// buttons' texts under the dialog button box; Qt now asks its platform theme
// for them. Looking there as well gives "Ja" and "Nej" their place.
class QtCatalogue : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QPlatformTheme") == 0) {
            text = QTranslator::translate("QDialogButtonBox", source, disambiguation, n);
        }
        return text;
    }
};

const char* CatalogueCode(Language language) {
    switch (language) {
        case Language::Spanish: return "es";
        case Language::Swedish: return "sv";
        case Language::English: break;
    }
    return nullptr;
}

}  // namespace

void UseQtTranslations(Language language) {
    static std::unique_ptr<QtCatalogue> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const char* code = CatalogueCode(language);
    if (code == nullptr) return;
    auto catalogue = std::make_unique<QtCatalogue>();
    // A build without the catalogue shows Qt's texts in English.
    if (!catalogue->load(QString(":/translations/qt_%1.qm").arg(code))) return;
    QCoreApplication::installTranslator(catalogue.get());
    installed = std::move(catalogue);
}

}  // namespace pelloran
