#pragma once

#include <QtGlobal>

namespace browser {

// Says once, on stderr, that the page's renderer runs without Chromium's sandbox,
// the first time a renderer of this process is looked at; says nothing while the
// sandbox is on. What the kernel tells of the renderer decides; the process's own
// inputs (root, QTWEBENGINE_DISABLE_SANDBOX, --no-sandbox) name the cause, and
// decide alone when there is no renderer to read. Called at every load's end.
void ReportRendererSandbox(qint64 rendererPid);

}  // namespace browser
