#pragma once

#include <string>
#include <string_view>

// Writes the catalog of an asset directory ("catalog-content.json"): a JSON
// array of objects, each naming the "type" of an asset and its "file"
// relative to the directory. Raw entries write malformed objects as given.
class CatalogWriter
{
public:
    CatalogWriter& entry(std::string_view type, std::string_view file)
    {
        return raw("{\"type\": \"" + std::string(type) + "\", \"file\": \"" + std::string(file) + "\"}");
    }
    CatalogWriter& raw(std::string_view object)
    {
        if (!m_entries.empty())
            m_entries += ",\n";
        m_entries += "  ";
        m_entries += object;
        return *this;
    }

    std::string str() const { return "[\n" + m_entries + "\n]\n"; }

private:
    std::string m_entries;
};
