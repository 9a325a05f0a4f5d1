/*
 * Supplies the category object behind the network layer's own error codes and converts Asio's
 * end-of-file error to a std::error_code; the category is a single function-local static because
 * error codes compare categories by address.
 */
#include "framework/net/NetworkError.h"

#include <string>

#include <boost/asio/error.hpp>

namespace {

class NetworkErrorCategory final : public std::error_category
{
public:
    const char* name() const noexcept override { return "network"; }
    std::string message(int value) const override
    {
        if (value == NetworkError::TimedOut)
            return "Connection timed out";
        return "network error " + std::to_string(value);
    }
};

}

const std::error_category& NetworkError::category()
{
    static const NetworkErrorCategory category;
    return category;
}

std::error_code NetworkError::endOfFile()
{
    return boost::system::error_code(boost::asio::error::eof);
}
