// velmoran_artwork: draws the editor's bitmaps from the description
// document's layout.
//   velmoran_artwork --document ui.xml --version X.Y.Z [--out DIR] [--preview OUT.png]
// --out writes DIR/1001.png ... DIR/1011.png and the same at 1.5 (1101 ...
// 1111) and 2 (1201 ... 1211); --preview writes the editor as the layout
// shows it, with sample values. Layout faults are listed on the standard
// error and make the exit status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/artwork/Artwork.h"
#include "tools/artwork/Document.h"
#include "tools/artwork/Preview.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: velmoran_artwork --document ui.xml --version X.Y.Z [--out DIR] [--preview OUT.png]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string documentPath, version, outDir, previewPath;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--document") == 0 && hasValue)
            documentPath = argv[++i];
        else if (std::strcmp(argv[i], "--version") == 0 && hasValue)
            version = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && hasValue)
            outDir = argv[++i];
        else if (std::strcmp(argv[i], "--preview") == 0 && hasValue)
            previewPath = argv[++i];
        else
            return usage();
    }
    if (documentPath.empty() || version.empty() || (outDir.empty() && previewPath.empty()))
        return usage();

    artwork::Document document;
    std::string error;
    if (!document.load(documentPath, error)) {
        std::fprintf(stderr, "velmoran_artwork: %s\n", error.c_str());
        return 1;
    }
    // Every scale is drawn and checked; the preview shows the first.
    std::vector<artwork::Artwork> scales;
    std::size_t issues = 0;
    for (const artwork::Scale& scale : artwork::kScales) {
        scales.push_back(artwork::drawArtwork(document, version, scale));
        for (const std::string& issue : scales.back().issues)
            std::fprintf(stderr, "velmoran_artwork: layout at %g: %s\n", scale.factor, issue.c_str());
        issues += scales.back().issues.size();
    }
    const artwork::Artwork& art = scales.front();

    if (!outDir.empty()) {
        for (const artwork::Artwork& drawn : scales) {
            for (const artwork::Bitmap& b : drawn.bitmaps) {
                const std::string path = outDir + "/" + std::to_string(b.id) + ".png";
                if (!b.image.writePng(path)) {
                    std::fprintf(stderr, "velmoran_artwork: cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        }
    }
    if (!previewPath.empty() && !artwork::preview(document, art).writePng(previewPath)) {
        std::fprintf(stderr, "velmoran_artwork: cannot write %s\n", previewPath.c_str());
        return 1;
    }
    return issues == 0 ? 0 : 1;
}
