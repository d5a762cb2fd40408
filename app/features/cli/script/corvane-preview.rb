PREVIEW_MARKDOWN_MAX_BYTES = 2_097_152
PREVIEW_IMAGE_MAX_BYTES = 29_360_128
PREVIEW_TITLE_MAX_BYTES = 360

def preview_mcp_tools
  [
    { "name" => "preview",
      "description" => "Show a local image/Markdown file, supplied Markdown, or a base64 image in Corvane's " \
                       "source-bound preview panel. Exact source terminal UUID, pairing and enabled writes required. " \
                       "Does not select a tab, send terminal input or take control. UI must be online; ok acknowledges " \
                       "acceptance, not rendering completion. For SSH use markdown text or image bytes, not a remote " \
                       "path. Remote images load only on explicit human action.",
      "inputSchema" => { "type" => "object",
                         "properties" => {
                           "tab" => { "type" => "string" },
                           "path" => { "type" => "string", "description" => "Absolute local image or Markdown file path" },
                           "markdown" => { "type" => "string" },
                           "image" => { "type" => "string",
                                        "description" => "Base64 image bytes, up to 20 MiB decoded. Use this when the " \
                                                         "picture is not a file on this computer." },
                           "title" => { "type" => "string", "description" => "Short label for an image, without a path" },
                           "close" => { "type" => "boolean" },
                           "timeout" => { "type" => "number" }
                         },
                         "required" => ["tab"], "additionalProperties" => false } }
  ]
end

def preview_tool(arguments)
  raise CliError, "Preview request must be an object." unless arguments.is_a?(Hash)
  tab = explicit_agent_tab(arguments["tab"])
  seconds = nested_request_timeout(arguments, "Preview timeout must be between 0.1 and 60 seconds.")
  epoch = application_epoch
  kinds = %w[path markdown close image].select { |key| arguments.key?(key) }
  if kinds.length != 1 || (kinds.first == "close" && arguments["close"] != true)
    raise CliError, "Provide exactly one of path, markdown, image or close:true."
  end
  kind = kinds.first
  request = { kind => arguments[kind] }
  case kind
  when "markdown"
    markdown = arguments["markdown"]
    raise CliError, "Markdown exceeds 2 MiB." unless markdown.is_a?(String) && markdown.bytesize <= PREVIEW_MARKDOWN_MAX_BYTES
  when "image"
    image = arguments["image"]
    raise CliError, "Image must be base64." unless image.is_a?(String) && image.bytesize <= PREVIEW_IMAGE_MAX_BYTES
    title = arguments["title"]
    request["title"] = title if title.is_a?(String) && title.bytesize <= PREVIEW_TITLE_MAX_BYTES
  end
  request["uiEpoch"] = epoch
  request["deadlineMonotonic"] = monotonic_now + seconds
  response = send_request("preview", { "tab" => tab, "previewRequest" => request }, seconds)
  raise CliError, failure_message(response, "Preview request failed.") unless response["ok"] == true
  response
end

def command_preview(arguments)
  words = arguments.dup
  tab = nil
  index = words.index("--tab")
  if index
    raise CliError, "--tab requires a source terminal UUID." if index + 1 >= words.length
    tab = words[index + 1]
    words.slice!(index, 2)
  elsif ENV["CORVANE_AGENT_CONTEXT"] && !ENV["CORVANE_AGENT_CONTEXT"].empty?
    tab = read_private_runtime_json(ENV["CORVANE_AGENT_CONTEXT"], RUNTIME_METADATA_MAX_BYTES)["tabID"]
  end
  raise CliError, "Use corvane preview [--tab UUID] FILE|--stdin|--close." unless words.length == 1
  fields = { "tab" => tab }
  case words.first
  when "--close" then fields["close"] = true
  when "--stdin"
    $stdin.binmode
    data = $stdin.read(PREVIEW_MARKDOWN_MAX_BYTES + 1) || ""
    raise CliError, "Markdown exceeds 2 MiB." if data.bytesize > PREVIEW_MARKDOWN_MAX_BYTES
    text = data.force_encoding(Encoding::UTF_8)
    raise CliError, "Markdown input must be valid UTF-8." unless text.valid_encoding?
    fields["markdown"] = text
  else
    fields["path"] = File.expand_path(words.first)
  end
  print_json(preview_tool(fields))
  0
end
