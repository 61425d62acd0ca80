#pragma once

#include "browser/common/Result.h"

#include <QByteArray>
#include <QString>

namespace browser {

// "Print to File": writes pdf to path whole or not at all, so a failure leaves
// what was there before.
[[nodiscard]] Result<> writePdfFile(const QString& path, const QByteArray& pdf);

}  // namespace browser
