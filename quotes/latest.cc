/*
 * Fetches the current quote list in one exchange: GetLatest builds a POST, gives it the fixed
 * header set from LatestHeader, sends it through the client and decodes the reply body. A failed
 * step returns its error at once, so the list is handed out only after the service's own code has
 * been checked.
 */
#include "quotes/latest.h"

#include "base/texts.h"
#include "quotes/decode.h"

namespace fxq::quotes {

Header LatestHeader(std::string_view website_origin) {
  Header h;
  h.Set("Accept", "*/*");
  h.Set("Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6");
  h.Set("Connection", "keep-alive");
  // GetLatest sets no body on the request, so the length is stated as zero.
  h.Set("Content-Length", "0");
  h.Set("DNT", "1");
  h.Set("Origin", website_origin);
  h.Set("Referer", std::string(website_origin) + "/");
  h.Set("Sec-Fetch-Dest", "empty");
  h.Set("Sec-Fetch-Mode", "cors");
  h.Set("Sec-Fetch-Site", "same-site");
  h.Set("User-Agent",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76");
  h.Set("sec-ch-ua", R"("Chromium";v="116", "Not)A;Brand";v="24", "Microsoft Edge";v="116")");
  h.Set("sec-ch-ua-mobile", "?0");
  h.Set("sec-ch-ua-platform", R"("Windows")");
  h.Set("Content-Type", "application/json");
  return h;
}

Result<QuoteList> GetLatest(Client& client, const Endpoints& endpoints) {
  Result<Request> request = NewRequest("POST", endpoints.service_origin + std::string(kLatestPath));
  if (!request) return request.error();
  request.value().header = LatestHeader(endpoints.website_origin);

  Result<Response> response = client.Do(request.value());
  if (!response) return response.error();
  const std::string& text = response.value().body;

  Result<GetLatestBody> body = DecodeLatestBody(text);
  if (!body) return body.error();
  // A reply that decodes may still report a failure in its own code; the raw body then goes into
  // the error text. With code 0 an empty list is a success.
  if (body.value().Code != 0) {
    return Error(ErrorKind::kService, std::string(texts::kServiceCode) +
                                          std::to_string(body.value().Code) +
                                          std::string(texts::kServiceBody) + text);
  }
  return std::move(body.value().Data);
}

}  // namespace fxq::quotes
