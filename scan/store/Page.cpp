/*
 * Serializes a Page into a standalone Page element. Any attribute that cannot be added throws
 * inside the guard, which logs it and returns null.
 */
#include "scan/store/Page.h"

#include <stdexcept>

#include "scan/store/Guard.h"
#include "scan/store/PageHelper.h"

std::unique_ptr<pugi::xml_document> Page::PageNode() const {
    return quire::Guarded("Page-PageNode-", std::unique_ptr<pugi::xml_document>(), [&] {
        auto document = std::make_unique<pugi::xml_document>();
        pugi::xml_node element = document->append_child("Page");
        if (!element || !element.append_attribute("No").set_value(PageNo.c_str()) ||
            !element.append_attribute("IsBlankPage").set_value(quire::BoolText(IsBlankPage)) ||
            !element.append_attribute("BarcodeValue").set_value(BarcodeValue.c_str())) {
            throw std::runtime_error("cannot build the page element");
        }
        // PatchCode is never written, and BlankChecked only when true, so an unreviewed page gives
        // exactly three attributes.
        if (BlankChecked &&
            !element.append_attribute("BlankChecked").set_value(quire::BoolText(true))) {
            throw std::runtime_error("cannot build the page element");
        }
        return document;
    });
}
