#include "install/installercheck.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "platform/version_info.h"
#include "remote/http.h"

namespace install {

namespace {
// Start-up waits for this request (beside the probe), so it gets no longer than the probe to
// connect or between bytes: offline, the window then waits for one 3-second limit, not two.
constexpr remote::limits check_limits{3, 3, 10};
}  // namespace

std::optional<std::string> own_version() {
  const auto v = platform::read_file_version(app::exe_path());
  if (!v) return std::nullopt;
  return std::to_string((*v)[0]) + "." + std::to_string((*v)[1]) + "." + std::to_string((*v)[2]) + "." +
         std::to_string((*v)[3]);
}

std::string published_installer_version() {
  const std::string url = app::endpoints().URL + "installerversion.txt";
  const remote::response answer = remote::get(url, check_limits);
  if (answer.status < 200 || answer.status > 299) throw remote::status_error(url, answer.status);
  // A byte-order mark is kept, not skipped: it makes the first part no number, as it should.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QString text = utf8(QByteArrayView(answer.body.data(), static_cast<qsizetype>(answer.body.size())));
  if (utf8.hasError()) throw std::runtime_error(url + " is not UTF-8 text");
  // Every line break ends a line, as in the published file's editors: CR LF, LF, CR and the rest.
  static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\x1c\x1d\x1e\u0085\u2028\u2029]"));
  if (text.isEmpty()) throw std::runtime_error(url + " is empty");
  return text.split(breaks).first().trimmed().toStdString();
}

QWidget* open_installer_notice(QWidget* parent) {
  auto* notice = new QWidget(parent, Qt::Window);
  notice->setObjectName("installer_notice");
  notice->setWindowTitle(QString::fromStdString(app::translate("update_available")));
  notice->resize(300, 100);
  auto* layout = new QVBoxLayout(notice);
  layout->setContentsMargins(0, 10, 0, 0);
  auto* label = new QLabel(QString::fromStdString(app::translate("installer_version")), notice);
  label->setWordWrap(false);
  layout->addWidget(label, 0, Qt::AlignHCenter | Qt::AlignTop);
  layout->addSpacing(10);
  layout->addStretch(1);
  QTimer::singleShot(0, notice, &QWidget::show);
  return notice;
}

void installercheck(const std::optional<std::string>& published) {
  try {
    if (!published) return;
    const auto own = own_version();
    if (!own) return;
    if (app::version_less(*own, *published)) open_installer_notice(app::root);
  } catch (...) {
    // Silent by design: start-up goes on whatever happened here.
  }
}

std::future<std::optional<std::string>> prefetch_installer_version() {
  return std::async(std::launch::async, []() -> std::optional<std::string> {
    try {
      return published_installer_version();
    } catch (...) {
      return std::nullopt;
    }
  });
}

void installercheck() { installercheck(prefetch_installer_version().get()); }

}  // namespace install
