// The reader view's side in the page: run by the browser in a script world of
// its own, beside the extraction library, so the page's scripts neither see
// these functions nor reach the channel they answer on. Each answer carries
// the token the browser gave for this one request.
"use strict";

function tavrelReaderAnswer(message) {
  window.webkit.messageHandlers.tavrelReader.postMessage(message);
}

// Chinese, Japanese and Korean say in a paragraph of 70 characters what a
// Latin script says in 140 or more.
function tavrelReaderDenseScript(doc) {
  var lang = (doc.documentElement && doc.documentElement.lang) || "";
  if (/^(zh|ja|ko)\b/i.test(lang)) return true;
  var sample = (doc.body && doc.body.textContent || "").slice(0, 2000);
  var dense = sample.match(/[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af]/g);
  return !!dense && dense.length * 3 > sample.replace(/\s+/g, "").length;
}

function tavrelReaderCheck(token) {
  var article = false;
  try {
    var dense = tavrelReaderDenseScript(document);
    article = isProbablyReaderable(document, { minContentLength: dense ? 70 : 140, minScore: 20 });
  } catch (e) {
    article = false;
  }
  tavrelReaderAnswer({ token: token, kind: "checked", article: !!article });
}

// What of the article's markup the reader page keeps: text structure,
// links, pictures and tables. Elements named below are dropped with all
// they hold; any other element is replaced by what it holds.
var tavrelReaderKept = {
  A: ["href"], ABBR: [], ARTICLE: [], B: [], BDI: [], BDO: [], BLOCKQUOTE: [], BR: [], CAPTION: [],
  CITE: [], CODE: [], DD: [], DEL: [], DFN: [], DIV: [], DL: [], DT: [], EM: [], FIGCAPTION: [],
  FIGURE: [], H1: [], H2: [], H3: [], H4: [], H5: [], H6: [], HR: [], I: [],
  IMG: ["src", "alt", "width", "height"], INS: [], KBD: [], LI: [], MARK: [], OL: [], P: [], PRE: [],
  Q: [], RP: [], RT: [], RUBY: [], S: [], SAMP: [], SECTION: [], SMALL: [], SPAN: [], STRONG: [],
  SUB: [], SUP: [], TABLE: [], TBODY: [], TD: ["colspan", "rowspan"], TFOOT: [],
  TH: ["colspan", "rowspan", "scope"], THEAD: [], TIME: [], TR: [], U: [], UL: [], VAR: [], WBR: []
};
var tavrelReaderDropped = /^(SCRIPT|STYLE|LINK|META|BASE|TITLE|HEAD|IFRAME|FRAME|FRAMESET|OBJECT|EMBED|APPLET|PARAM|FORM|INPUT|BUTTON|SELECT|OPTION|OPTGROUP|TEXTAREA|DATALIST|OUTPUT|NOSCRIPT|TEMPLATE|SLOT|CANVAS|AUDIO|VIDEO|SOURCE|TRACK|MAP|AREA|DIALOG|MENU|PORTAL|FENCEDFRAME)$/;
var tavrelReaderEveryone = ["title", "lang", "dir"];

function tavrelReaderAddress(value, pictures) {
  try {
    var url = new URL(value, document.baseURI);
    if (url.protocol === "http:" || url.protocol === "https:") return url.href;
    if (!pictures && url.protocol === "mailto:") return url.href;
    if (pictures && /^data:image\/(png|gif|jpeg|webp|avif|bmp);/i.test(value)) return value;
  } catch (e) {}
  return null;
}

function tavrelReaderClean(node) {
  var child = node.firstChild;
  while (child) {
    var next = child.nextSibling;
    if (child.nodeType === 1) {
      var html = child.namespaceURI === "http://www.w3.org/1999/xhtml";
      var name = html ? child.tagName.toUpperCase() : "";
      var kept = html && Object.prototype.hasOwnProperty.call(tavrelReaderKept, name) ? tavrelReaderKept[name] : null;
      if (!html || tavrelReaderDropped.test(name)) {
        node.removeChild(child);
      } else if (!kept) {
        tavrelReaderClean(child);
        while (child.firstChild) node.insertBefore(child.firstChild, child);
        node.removeChild(child);
      } else {
        var names = [];
        for (var i = 0; i < child.attributes.length; i++) names.push(child.attributes[i].name);
        for (var j = 0; j < names.length; j++) {
          var attr = names[j].toLowerCase();
          var value = child.getAttribute(names[j]);
          if (kept.indexOf(attr) < 0 && tavrelReaderEveryone.indexOf(attr) < 0) {
            child.removeAttribute(names[j]);
          } else if (attr === "href" || attr === "src") {
            var address = tavrelReaderAddress(value, attr === "src");
            if (address === null) child.removeAttribute(names[j]);
            else child.setAttribute(attr, address);
          } else if (attr === "dir" && !/^(ltr|rtl|auto)$/i.test(value)) {
            child.removeAttribute(names[j]);
          }
        }
        if (name === "A" && child.hasAttribute("href")) child.setAttribute("rel", "noreferrer");
        tavrelReaderClean(child);
      }
    } else if (child.nodeType !== 3) {
      node.removeChild(child);  // comments, processing instructions
    }
    child = next;
  }
}

// The reader page names the article above it: the article's own first
// heading, where it says the same, would say it twice.
function tavrelReaderDropTitle(content, title) {
  var node = content;
  while (node && node.firstElementChild && !/^H[12]$/.test(node.tagName)) node = node.firstElementChild;
  if (node && node !== content && /^H[12]$/.test(node.tagName) &&
      node.textContent.replace(/\s+/g, " ").trim() === title.replace(/\s+/g, " ").trim()) {
    node.parentNode.removeChild(node);
  }
}

function tavrelReaderExtract(token) {
  var answer = { token: token, kind: "article" };
  try {
    var parsed = new Readability(document.cloneNode(true), {
      serializer: function (element) { return element; }
    }).parse();
    if (parsed && parsed.content) {
      answer.title = parsed.title || document.title || "";
      tavrelReaderClean(parsed.content);
      tavrelReaderDropTitle(parsed.content, answer.title);
      answer.html = parsed.content.innerHTML;
      answer.byline = parsed.byline || "";
      answer.site = parsed.siteName || location.hostname || "";
      answer.lang = parsed.lang || (document.documentElement && document.documentElement.lang) || "";
      answer.dir = parsed.dir || "";
      answer.dense = tavrelReaderDenseScript(document);
    }
  } catch (e) {
    answer.error = String(e);
  }
  tavrelReaderAnswer(answer);
}
