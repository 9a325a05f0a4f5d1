#pragma once

#include "framework/http/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <memory>

class HttpService;

// What an exchange tells its owner, on the I/O thread. Progress gets the body
// bytes received and the announced length (0 when unknown); returning false
// ends the exchange as canceled. Completion comes exactly once.
struct HttpExchangeCallbacks
{
    std::function<bool(uint64_t current, uint64_t total)> progress;
    std::function<void(HttpResponse response)> complete;
};

// Runs one request on the service's I/O thread: resolve, connect (each address
// in turn), TLS, send, read with the header and body limits, follow redirects.
void startHttpExchange(HttpService& service, std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks);
