// kavschema_gen FILE: writes the interchange file's schema, made from the writer's tables.
#include <cstdio>
#include <fstream>

#include "kavschema/leaf_forms.h"
#include "kavschema/schema.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavschema_gen FILE.xsd\n");
        return 2;
    }
    // A rule naming a leaf the writer no longer has means the tables have drifted apart.
    for (std::string_view tag : kavschema::UnknownLeafRules()) {
        std::fprintf(stderr, "kavschema_gen: no leaf %.*s in the writer's forms\n",
                     static_cast<int>(tag.size()), tag.data());
        return 1;
    }
    const std::string text = kavschema::SchemaText();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kavschema_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
