/*
 * Turns one entry of the X resource text into a scale factor. platformDisplayScale asks
 * queryXftDpi, which opens a connection, fetches the property, lets findXftDpi search its bytes
 * and closes the connection again. A result of 0 passes up through each step to say that no usable
 * value was found, so no step reports an error of its own.
 */
#include "toolkit/x11/XResources.h"

#include "platform/DecimalText.h"
#include "toolkit/CPlatformWindow.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace toolkit::x11 {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The session's resource text is a few kilobytes; more is not ours to read.
constexpr std::uint32_t kMaxResourceWords = 64 * 1024;

} // namespace

double findXftDpi(const char* text, std::size_t size)
{
    static constexpr char kName[] = "Xft.dpi";
    constexpr std::size_t kNameLength = sizeof kName - 1;
    if (!text)
        return 0.0;
    // A NUL may end the text early; without one, size is the limit, so the buffer needs no
    // terminator.
    size = strnlen(text, size);
    double found = 0.0;
    for (std::size_t line = 0; line < size;) {
        const char* end = static_cast<const char*>(std::memchr(text + line, '\n', size - line));
        const std::size_t next = end ? static_cast<std::size_t>(end - text) + 1 : size;
        const std::size_t stop = end ? static_cast<std::size_t>(end - text) : size;
        std::size_t at = line;
        while (at < stop && isBlank(text[at]))
            ++at;
        // Strictly longer than the name, as a colon must still follow. at never passes stop, so
        // the subtraction cannot wrap.
        if (stop - at > kNameLength && std::memcmp(text + at, kName, kNameLength) == 0) {
            at += kNameLength;
            while (at < stop && isBlank(text[at]))
                ++at;
            if (at < stop && text[at] == ':') {
                ++at;
                std::size_t last = stop;
                while (last > at && (isBlank(text[last - 1]) || text[last - 1] == '\r'))
                    --last;
                // The last entry wins, as when the database is loaded; one
                // that is no positive number (or too long for one) is none.
                char value[32] = {};
                float dpi = 0.0f;
                // At most 31 characters, leading blanks included, so that the zeroed buffer keeps
                // its terminator.
                const bool fits = last - at < sizeof value;
                if (fits)
                    std::memcpy(value, text + at, last - at);
                // An unusable later entry also clears an earlier good one: 144 followed by -5 ends
                // as 0.
                found = fits && platform::readDecimal(value, dpi) && std::isfinite(dpi) && dpi > 0.0f ? dpi : 0.0;
            }
        }
        line = next;
    }
    return found;
}

double queryXftDpi()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb returns a connection object even when connecting failed, and that one has to be
        // released too.
        if (connection)
            xcb_disconnect(connection);
        return 0.0;
    }
    double dpi = 0.0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (it.rem) {
        // The database lives on the first screen's root window.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, it.data->root, XCB_ATOM_RESOURCE_MANAGER,
                                                    XCB_ATOM_STRING, 0, kMaxResourceWords),
                                   nullptr);
        if (reply) {
            // An absent property still gets a reply, with type None and format 0, which is skipped
            // here.
            if (reply->format == 8 && reply->type == XCB_ATOM_STRING)
                dpi = findXftDpi(static_cast<const char*>(xcb_get_property_value(reply)),
                                 static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return dpi;
}

} // namespace toolkit::x11

double platformDisplayScale()
{
    const double dpi = toolkit::x11::queryXftDpi();
    // 144 dpi gives 1.5.
    return dpi > 0.0 ? dpi / 96.0 : 0.0;
}
