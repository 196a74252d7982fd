#pragma once
// The name a downloaded file is saved under comes from the service: it must be a plain file name
// on both Windows and Linux, never a path, a drive, a stream or a device.
#include <QByteArray>
#include <QString>

namespace koravel {

// `proposed` reduced to a bare name: the part after the last "/" or "\", without leading spaces
// or trailing dots and spaces. Empty when that is no usable name: empty, "." or "..", a ":"
// (drive or stream syntax), a character Windows forbids (<>:"/\|?*) or a control character, a
// reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension), or longer than
// 255 bytes.
QString bareFileName(const QString& proposed);

// The file name in `content-disposition` (filename="..."), reduced to a bare name; `fallback`
// when there is none or it is unusable.
QString exportFileName(const QByteArray& contentDisposition, const QString& fallback);

}  // namespace koravel
