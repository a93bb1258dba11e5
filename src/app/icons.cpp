#include "app/icons.h"

#include <QFileInfo>
#ifdef _WIN32
#include <QFileIconProvider>
#endif

#include <stdexcept>

namespace app {

QIcon icon_from_exe(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  if (!file.isFile()) throw std::runtime_error("no program file \"" + path + "\" to take the window icon from");
#ifdef _WIN32
  return QFileIconProvider().icon(file);
#else
  // An ELF file carries no icon; the launcher's own program icon stands in for it.
  return QIcon(QStringLiteral(":/qkvt/icon.png"));
#endif
}

}  // namespace app
