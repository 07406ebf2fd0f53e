// The georeference beside a field file ("qw.georef").

#include <cmath>
#include <string>

#include "checks.h"
#include "persist/field_place.h"
#include "world/errors.h"

namespace ts::fuzz {

void RunFieldPlace(const uint8_t* data, size_t size) {
    const std::string field = Scratch() + "/qw";
    const std::string path = FieldPlacePath(field);
    WriteFile(path, data, size);
    FieldPlace place;
    try {
        const auto read = ReadFieldPlace(field);
        TS_FUZZ_EXPECT(read.has_value(), "a record that is there was taken for none");
        place = *read;
    } catch (const FileError& e) {
        TS_FUZZ_EXPECT(e.file() == path, "the error names " + e.file());
        TS_FUZZ_EXPECT(!e.reason().empty(), "an error without a reason");
        return;
    }
    TS_FUZZ_EXPECT(size <= kMaxFieldPlaceBytes, "a record over the limit was taken");
    TS_FUZZ_EXPECT(std::isfinite(place.originX) && std::isfinite(place.originY), "an origin that is no number");
    TS_FUZZ_EXPECT(place.spacingX > 0 && place.spacingZ > 0 && std::isfinite(place.spacingX) &&
                       std::isfinite(place.spacingZ),
                   "a spacing that is no size");
    TS_FUZZ_EXPECT(place.TenthsPerMetre() > 0 && std::isfinite(place.TenthsPerMetre()), "no height scale");
    TS_FUZZ_EXPECT(place.crsWkt.find('\n') == std::string::npos, "a coordinate system over several lines");
    // What was taken reads back the same once written.
    const std::string text = FormatFieldPlace(place);
    const FieldPlace again = ParseFieldPlace(text, path);
    TS_FUZZ_EXPECT(FormatFieldPlace(again) == text, "the record does not read back as written");
}

}  // namespace ts::fuzz
