#include "platform/icons.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include <stdexcept>

namespace platform {

QIcon icon_from_exe(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  if (!file.isFile()) throw std::runtime_error("no program file \"" + path + "\" to take the window icon from");
  return QFileIconProvider().icon(file);
}

}  // namespace platform
