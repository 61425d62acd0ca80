/*
 * Writes a finished PDF through QSaveFile, which gathers the bytes in a temporary file and puts it
 * in the target's place only on commit().
 */
#include "browser/print/PdfFile.h"

#include "browser/print/PrintMessages.h"

#include <QSaveFile>

namespace browser {

Result<> writePdfFile(const QString& path, const QByteArray& pdf)
{
    if (path.isEmpty()) {
        return Failure(com::E_INVALIDARG,
                       QString::fromUtf16(messages::kPrintFileNotWritten).arg(path, u"no file name"));
    }
    QSaveFile file(path);
    // A short write counts as a failure too; leaving before commit() discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        return Failure(com::E_FAIL, QString::fromUtf16(messages::kPrintFileNotWritten).arg(path, file.errorString()));
    }
    return {};
}

}  // namespace browser
