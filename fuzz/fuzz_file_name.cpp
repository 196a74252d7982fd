// The name an exported file is saved under, from the service's content-disposition header. Whatever
// the header holds, the name is either the fallback or a bare file name that cannot leave the
// Downloads folder: no separator, no drive or stream, not "." or "..".
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "core/api/export_file_name.h"
#include "fuzz_check.h"

using namespace koravel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString fallback = QStringLiteral("rapor.pdf");
    const QString name = exportFileName(header, fallback);
    FUZZ_CHECK(!name.isEmpty());
    if (name != fallback) {
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        FUZZ_CHECK(!name.contains(QLatin1Char(':')));
        FUZZ_CHECK(name != QStringLiteral(".") && name != QStringLiteral(".."));
        FUZZ_CHECK(name.toUtf8().size() <= 255);
        // A name that was accepted is already bare.
        FUZZ_CHECK(bareFileName(name) == name);
    }
    // The same text given directly as a proposed name.
    const QString bare = bareFileName(QString::fromUtf8(header));
    if (!bare.isEmpty()) {
        FUZZ_CHECK(!bare.contains(QLatin1Char('/')) && !bare.contains(QLatin1Char('\\')));
        FUZZ_CHECK(bareFileName(bare) == bare);
    }
    return 0;
}
