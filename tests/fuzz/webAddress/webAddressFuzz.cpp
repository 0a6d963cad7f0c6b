// Addresses a script hands to a web control (loadUrl, the url field), through the rules that
// complete them and the check that refuses what cannot load, and any page text through the cut
// that console lines show. Whatever comes in: an address that begins with a scheme keeps it, one
// that begins with "file:///" stays a local file, an address that passes the check is valid and
// names a host where its scheme needs one, and a cut line is no longer than its bound allows.
#include "source/web/guiWebView.h"

#include "fuzz/fuzzSupport.h"

#include <QString>
#include <QUrl>

#include <string>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "webAddress", what); }

// The scheme `text` begins with, in lower case ("" when it begins with none, or with a host and
// port such as "localhost:8000").
QString leadingScheme(const QString& text) {
   if (text.isEmpty() || text[0].unicode() > 0x7f || !text[0].isLetter())
      return QString();
   for (int i = 1; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == QLatin1Char(':'))
         return i + 1 < text.size() && !text[i + 1].isDigit() ? text.left(i).toLower() : QString();
      if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                  c == QLatin1Char('.')))
         return QString();
   }
   return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
   const QUrl url = GuiWebView::urlFor(text);
   const QString why = GuiWebView::whyNotLoadable(url);
   const QString trimmed = text.trimmed();
   if (why.isEmpty()) {
      check(url.isValid(), "an invalid address passed the check");
      const QString scheme = url.scheme();
      if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
         check(!url.host().isEmpty(), "an address without a host passed the check");
      if (trimmed.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
         check(scheme == QLatin1String("file"), "a local path became another scheme");
      else if (const QString given = leadingScheme(trimmed); !given.isEmpty())
         check(scheme == given, "an address lost the scheme it began with");
   }
   // A console line of any text: whole when short, else at most its bound and the count after it.
   for (int bound : {0, 1, 16, 200}) {
      const std::string line = webLogText(text, bound);
      if (text.size() <= bound)
         check(line == text.toStdString(), "a short text was changed");
      else
         check(QString::fromStdString(line).size() <= bound + 32, "a cut text is longer than its bound");
   }
   return 0;
}
