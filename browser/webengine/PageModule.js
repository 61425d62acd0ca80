// The automation's side of the page, installed into the isolated world of every
// document: the engine evaluates this one expression and calls it with
// {token}, which marks the console messages by which a document announces itself.
// Requests and their arguments come only as JSON literals (see PageScripts.cpp).
//
// The prototypes' own getters and methods are taken once, at install time: a form
// control named "name", "length", "elements" or "submit" shadows the form's members
// in every world, and an element named "forms" or "body" shadows the document's.
(function (config) {
  'use strict';
  // The names of the wire to the bridge. NOTE: keep in sync with PageWire.h, which
  // gives the same values to the C++ side. Written as JSON, quotes and all, so that
  // PageWireTest reads this object as it stands and fails when the two differ.
  const WIRE = {
    "node": {"document": 0, "forms": 1, "links": 2, "body": 3, "firstHandedOut": 4},
    "kind": {"document": 0, "collection": 1, "form": 2, "element": 3, "input": 4, "select": 5, "textarea": 6,
             "body": 7, "option": 8, "button": 9},
    "fact": {"tag": 1, "id": 2, "name": 4, "value": 8, "text": 16, "type": 32, "checked": 64, "all": 127,
             "label": 128},
    "announce": {"document": "doc", "documentLoad": "docload", "frameDocument": "framedoc", "frameLoad": "frameload",
                 "submission": "submit"}
  };
  const NODE = WIRE.node;
  const g = globalThis;
  if (g.__navorin) { g.__navorin.announce(); return; }

  // Every sentence this side of the bridge reports, worded once.
  const say = Object.freeze({
    noBody: 'The document has no body.',
    unknownNode: 'The element is not known in this document.',
    notACollection: 'The object is not a collection.',
    wrongKind: (kind) => 'The operation does not apply to a ' + kind + '.',
    unknownProperty: (what) => 'Unknown property ' + what + '.',
    unknownOperation: (op) => 'Unknown operation ' + op + '.',
    notCheckable: (type) => 'An input of type ' + type + ' is neither a checkbox nor a radio button.',
    disabled: 'The element is disabled, so a click does nothing.',
    invalid: (field, why) => 'The form refuses to be submitted: the field "' + field + '" ' + why,
  });

  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const setter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).set;
  const call = Function.prototype.call.bind(Function.prototype.call);
  const stringify = JSON.stringify;
  const FormP = HTMLFormElement.prototype;
  const p = {
    formName: getter(FormP, 'name'),
    formElements: getter(FormP, 'elements'),
    formSubmit: FormP.submit,
    docForms: getter(Document.prototype, 'forms'),
    docLinks: getter(Document.prototype, 'links'),
    docQuery: Document.prototype.querySelector,
    docBody: getter(Document.prototype, 'body'),
    docElement: getter(Document.prototype, 'documentElement'),
    docDoctype: getter(Document.prototype, 'doctype'),
    docOpen: Document.prototype.open,
    docWrite: Document.prototype.write,
    docClose: Document.prototype.close,
    collLength: getter(HTMLCollection.prototype, 'length'),
    collItem: HTMLCollection.prototype.item,
    tagName: getter(Element.prototype, 'tagName'),
    localName: getter(Element.prototype, 'localName'),
    elementId: getter(Element.prototype, 'id'),
    getAttribute: Element.prototype.getAttribute,
    outerHTML: getter(Element.prototype, 'outerHTML'),
    innerHTML: getter(Element.prototype, 'innerHTML'),
    innerText: getter(HTMLElement.prototype, 'innerText'),
    insertHTML: Element.prototype.insertAdjacentHTML,
    setInnerHTML: setter(Element.prototype, 'innerHTML'),
    serialize: XMLSerializer.prototype.serializeToString,
    contentType: getter(Document.prototype, 'contentType'),
    firstChild: getter(Node.prototype, 'firstChild'),
    nextSibling: getter(Node.prototype, 'nextSibling'),
    nodeType: getter(Node.prototype, 'nodeType'),
    cloneNode: Node.prototype.cloneNode,
    charData: getter(CharacterData.prototype, 'data'),
    namespaceURI: getter(Element.prototype, 'namespaceURI'),
    hasAttribute: Element.prototype.hasAttribute,
    hasAttributes: Element.prototype.hasAttributes,
    removeAttribute: Element.prototype.removeAttribute,
    objectToString: Object.prototype.toString,
    anchorHref: getter(HTMLAnchorElement.prototype, 'href'),
    areaHref: getter(HTMLAreaElement.prototype, 'href'),
    matches: Element.prototype.matches,
    textContent: getter(Node.prototype, 'textContent'),
    click: HTMLElement.prototype.click,
    inputType: getter(HTMLInputElement.prototype, 'type'),
    checked: getter(HTMLInputElement.prototype, 'checked'),
    setChecked: setter(HTMLInputElement.prototype, 'checked'),
    selectType: getter(HTMLSelectElement.prototype, 'type'),
    selectOptions: getter(HTMLSelectElement.prototype, 'options'),
    optionValue: getter(HTMLOptionElement.prototype, 'value'),
    optionText: getter(HTMLOptionElement.prototype, 'text'),
    selected: getter(HTMLOptionElement.prototype, 'selected'),
    setSelected: setter(HTMLOptionElement.prototype, 'selected'),
    buttonType: getter(HTMLButtonElement.prototype, 'type'),
    buttonName: getter(HTMLButtonElement.prototype, 'name'),
    buttonValue: getter(HTMLButtonElement.prototype, 'value'),
    buttonForm: getter(HTMLButtonElement.prototype, 'form'),
    inputForm: getter(HTMLInputElement.prototype, 'form'),
    buttonNoValidate: getter(HTMLButtonElement.prototype, 'formNoValidate'),
    inputNoValidate: getter(HTMLInputElement.prototype, 'formNoValidate'),
    formNoValidate: getter(FormP, 'noValidate'),
    formAction: getter(FormP, 'action'),
    formMethod: getter(FormP, 'method'),
    isConnected: getter(Node.prototype, 'isConnected'),
    setAttribute: Element.prototype.setAttribute,
    createElement: Document.prototype.createElement,
    after: Element.prototype.after,
    remove: Element.prototype.remove,
    append: Element.prototype.append,
    contains: Node.prototype.contains,
    assign: (url) => location.assign(url),
    replace: (url) => location.replace(url),
  };
  // A submitter's own choices of where and how, over its form's.
  const submitterProto = (n) => n instanceof HTMLButtonElement ? HTMLButtonElement.prototype
    : n instanceof HTMLInputElement ? HTMLInputElement.prototype : null;
  const overrides = [['formaction', 'action'], ['formmethod', 'method'], ['formenctype', 'enctype'],
                     ['formtarget', 'target']];
  const fields = Object.create(null);
  for (const [kind, proto] of [['input', HTMLInputElement.prototype], ['select', HTMLSelectElement.prototype],
                               ['textarea', HTMLTextAreaElement.prototype]]) {
    fields[kind] = { name: getter(proto, 'name'), value: getter(proto, 'value'), setValue: setter(proto, 'value') };
  }

  const newDocId = () => {
    const bytes = new Uint8Array(12);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  };
  const FIRST_ID = NODE.firstHandedOut;
  let docId = newDocId();
  // Nodes handed out stay known until the document goes, so the node-to-id map
  // need not be weak; a plain Map and an array are the fastest to fill.
  let nodes = [];
  let ids = new Map();

  const reset = () => {
    docId = newDocId();
    nodes = [];
    ids = new Map();
  };
  const idOf = (n) => {
    let id = ids.get(n);
    if (id === undefined) {
      id = FIRST_ID + nodes.length;
      ids.set(n, id);
      nodes.push(n);
    }
    return id;
  };
  const nodeOf = (id) => {
    if (id === NODE.document) return document;
    if (id === NODE.forms) return call(p.docForms, document);
    if (id === NODE.links) return call(p.docLinks, document);
    if (id === NODE.body) {
      const b = call(p.docBody, document);
      if (!b) throw new Error(say.noBody);
      return b;
    }
    const n = Number.isInteger(id) && id >= FIRST_ID ? nodes[id - FIRST_ID] : undefined;
    if (n === undefined) throw new Error(say.unknownNode);
    return n;
  };

  // body: the document's body, when the caller already has it.
  // Elements first: they are what collections hold.
  const kindOf = (n, body) => {
    if (n instanceof HTMLElement) {
      const local = call(p.localName, n);
      if (local === 'form' || local === 'input' || local === 'select' || local === 'textarea' ||
          local === 'option' || local === 'button') {
        return local;
      }
      if (local === 'body' || n === (body === undefined ? call(p.docBody, document) : body)) return 'body';
      return 'element';
    }
    if (n === document) return 'document';
    if (n instanceof HTMLCollection) return 'collection';
    return 'element';
  };
  const nameOf = (n, kind) => {
    if (kind === 'form') return call(p.formName, n);
    if (fields[kind]) return call(fields[kind].name, n);
    if (kind === 'button') return call(p.buttonName, n);
    const v = call(p.getAttribute, n, 'name');
    return v === null ? '' : v;
  };
  const valueOf = (n, kind) => {
    if (fields[kind]) return call(fields[kind].value, n);
    // A form's own value is whatever control is named "value", never a string.
    if (kind === 'form') return '';
    if (kind === 'option') return call(p.optionValue, n);
    if (kind === 'button') return call(p.buttonValue, n);
    const v = n.value;
    return typeof v === 'string' ? v : '';
  };
  // Keyed by the kinds kindOf names.
  const kindCodes = Object.assign(Object.create(null), WIRE.kind);
  // Only links and other plain elements have a text of their own (a link's is its
  // address); String() of a form would also look "toString" up among its controls.
  // A link whose address cannot be resolved (a written document's base is
  // about:blank) gives its href as written rather than nothing.
  const textOf = (n, kind) => {
    if (kind !== 'element') return call(p.objectToString, n);
    // A link's text is its href, read straight from its getter, as String() would.
    const link = n instanceof HTMLAnchorElement ? p.anchorHref : n instanceof HTMLAreaElement ? p.areaHref : null;
    if (!link) return String(n);
    const text = call(link, n);
    if (text !== '') return text;
    const href = call(p.getAttribute, n, 'href');
    return href === null ? '' : href;
  };
  const typeOf = (n, kind) => {
    if (kind === 'input') return call(p.inputType, n);
    if (kind === 'select') return call(p.selectType, n);
    if (kind === 'button') return call(p.buttonType, n);
    return kind === 'textarea' ? 'textarea' : '';
  };
  const checkedOf = (n, kind) => {
    if (kind === 'input') return call(p.checked, n);
    return kind === 'option' ? call(p.selected, n) : false;
  };
  const labelOf = (n, kind) => {
    if (kind === 'option') return call(p.optionText, n);
    if (kind === 'element' || kind === 'button') {
      // innerText is of HTML elements only; an SVG link's text is its content.
      return n instanceof HTMLElement ? call(p.innerText, n) : call(p.textContent, n);
    }
    return '';
  };
  // A node is its id and kind, then the facts asked for, in this order, as entries
  // of one flat array: flat arrays are the cheapest to encode and to read back.
  const { tag: TAG, id: ID, name: NAME, value: VALUE, text: TEXT, type: TYPE, checked: CHECKED, all: ALL,
          label: LABEL } = WIRE.fact;
  const describeInto = (out, n, body, facts) => {
    const kind = kindOf(n, body);
    out.push(idOf(n), kindCodes[kind]);
    if (kind === 'document' || kind === 'collection') {
      for (let bit = TAG; bit <= LABEL; bit <<= 1) if (facts & bit) out.push(bit === CHECKED ? false : '');
      return out;
    }
    if (facts & TAG) out.push(call(p.tagName, n));
    if (facts & ID) out.push(call(p.elementId, n));
    if (facts & NAME) out.push(nameOf(n, kind));
    if (facts & VALUE) out.push(valueOf(n, kind));
    if (facts & TEXT) out.push(textOf(n, kind));
    if (facts & TYPE) out.push(typeOf(n, kind));
    if (facts & CHECKED) out.push(checkedOf(n, kind));
    if (facts & LABEL) out.push(labelOf(n, kind));
    return out;
  };
  const describe = (n, facts = ALL) => describeInto([], n, undefined, facts);
  const collectionOf = (n) => {
    const kind = kindOf(n);
    const coll = kind === 'form' ? call(p.formElements, n) : kind === 'select' ? call(p.selectOptions, n) : n;
    if (!(coll instanceof HTMLCollection)) throw new Error(say.notACollection);
    return coll;
  };
  const membersOf = (n, facts) => {
    const coll = collectionOf(n);
    const count = call(p.collLength, coll);
    const body = call(p.docBody, document);
    const out = [];
    for (let i = 0; i < count; i++) describeInto(out, call(p.collItem, coll, i), body, facts);
    return out;
  };
  // A member with its own members (a form's fields), described with the facts each
  // is read for, so that a walk of the member costs nothing more; null for none.
  const ownMembers = (m, inner) => {
    const kind = kindOf(m);
    return kind === 'form' || kind === 'select' ? membersOf(m, inner) : null;
  };
  const withMembers = (m, facts, inner) => ({ node: describe(m, facts), members: ownMembers(m, inner) });
  // The first member whose name is name, an id not looked at; else the one at
  // position otherwise.
  const named = (n, name, otherwise, facts, inner) => {
    const coll = collectionOf(n);
    const count = call(p.collLength, coll);
    if (typeof name === 'string' && name !== '') {
      for (let i = 0; i < count; i++) {
        const m = call(p.collItem, coll, i);
        const kind = kindOf(m);
        if (kind !== 'document' && kind !== 'collection' && nameOf(m, kind) === name) {
          return withMembers(m, facts, inner);
        }
      }
    }
    if (!Number.isInteger(otherwise) || otherwise < 0 || otherwise >= count) return null;
    return withMembers(call(p.collItem, coll, otherwise), facts, inner);
  };
  // The index-th member whose id or name is name, described whole, or null.
  const find = (n, name, index) => {
    const coll = collectionOf(n);
    const count = call(p.collLength, coll);
    for (let i = 0; i < count; i++) {
      const m = call(p.collItem, coll, i);
      const kind = kindOf(m);
      if (kind === 'document' || kind === 'collection') continue;
      if ((call(p.elementId, m) === name || nameOf(m, kind) === name) && index-- === 0) return describe(m);
    }
    return null;
  };
  // A click on a submit button of a form that its checks refuse submits nothing and
  // only shows the person a bubble; automation is told which field and why instead.
  const refuseAnInvalidSubmission = (n, kind) => {
    let form = null;
    if (kind === 'button' && call(p.buttonType, n) === 'submit') {
      if (!call(p.buttonNoValidate, n)) form = call(p.buttonForm, n);
    } else if (kind === 'input' && ['submit', 'image'].includes(call(p.inputType, n))) {
      if (!call(p.inputNoValidate, n)) form = call(p.inputForm, n);
    }
    if (!form || call(p.formNoValidate, form)) return;
    const coll = call(p.formElements, form);
    const count = call(p.collLength, coll);
    for (let i = 0; i < count; i++) {
      const m = call(p.collItem, coll, i);
      if (m.willValidate && !m.validity.valid) {
        const kindOfM = kindOf(m);
        const name = nameOf(m, kindOfM) || call(p.elementId, m);
        throw new Error(say.invalid(name, m.validationMessage ? 'says: ' + m.validationMessage : 'is not valid.'));
      }
    }
  };
  // Long text goes back beside the JSON answer as the engine's own string, which
  // spares escaping it in here and parsing it out there. A lone surrogate does not
  // survive that way: it arrives as U+FFFD. So the text goes unchecked and is kept
  // until the next call, for two seconds at most; the bridge, when the text arrived
  // holding U+FFFD, asks for it to be checked (recheck, see PageBridge::call), and
  // a text with a lone surrogate then comes inside the JSON. Once it is let go, the
  // bridge reads it again with exact set, which checks before sending.
  const RAW = Symbol('raw');
  const rawText = (s) => ({ [RAW]: s });
  const KEPT_MS = 2000;
  let sent = null;
  let sentTimer = 0;
  const keepSent = (text) => {
    sent = text;
    clearTimeout(sentTimer);
    sentTimer = setTimeout(() => { sent = null; }, KEPT_MS);
  };
  // The engine's own check where it has one. Else the exact check, which costs a
  // tenth of a long text's read when the text is not Latin-1, runs only on text
  // that has a surrogate at all: a far quicker scan finds that.
  const isWellFormed = String.prototype.isWellFormed;
  const anySurrogate = /[\uD800-\uDFFF]/;
  const loneSurrogate = /\p{Cs}/u;
  const hasLoneSurrogate = typeof isWellFormed === 'function'
    ? (s) => !call(isWellFormed, s)
    : (s) => anySurrogate.test(s) && loneSurrogate.test(s);
  const expectKind = (n, kinds) => {
    const kind = kindOf(n);
    if (!kinds.includes(kind)) throw new Error(say.wrongKind(kind));
    return kind;
  };

  // The saved bytes are UTF-8, so the saved page must say so, or it reads back in
  // the encoding it was served in. Its head is written child by child, with the
  // head's own encoding declarations left out and one for UTF-8 put first, where a
  // reader's prescan finds it; the live page is never changed, and nothing is
  // cloned that could start a load.
  const HTML_NS = 'http://www.w3.org/1999/xhtml';
  const isHtmlRoot = (root) => call(p.contentType, document) === 'text/html' &&
    call(p.namespaceURI, root) === HTML_NS && call(p.localName, root) === 'html';
  const UTF8_DECLARATION = '<meta charset="utf-8">';
  const escapeText = (s) => s.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;')
    .replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const childrenOf = function* (n) {
    for (let c = call(p.firstChild, n); c !== null; c = call(p.nextSibling, c)) yield c;
  };
  // The start tag as the engine writes it: a shallow copy of html or head loads nothing.
  const startTag = (el) => {
    const shallow = call(p.outerHTML, call(p.cloneNode, el, false));
    return shallow.slice(0, shallow.lastIndexOf('</'));
  };
  const isHtmlElement = (n, name) => call(p.nodeType, n) === Node.ELEMENT_NODE &&
    call(p.namespaceURI, n) === HTML_NS && call(p.localName, n) === name;
  // A child of html or head, as outerHTML would write it; neither holds raw text.
  const serializeChild = (n) => {
    switch (call(p.nodeType, n)) {
      case Node.ELEMENT_NODE: return call(p.outerHTML, n);
      case Node.TEXT_NODE: return escapeText(call(p.charData, n));
      case Node.COMMENT_NODE: return '<!--' + call(p.charData, n) + '-->';
      default: return '';
    }
  };
  // A head's meta that names an encoding, by its charset attribute or as an
  // http-equiv Content-Type whose content gives a charset.
  const serializeHeadChild = (n) => {
    if (!isHtmlElement(n, 'meta')) return serializeChild(n);
    const equiv = call(p.getAttribute, n, 'http-equiv');
    const content = call(p.getAttribute, n, 'content');
    if (equiv !== null && equiv.trim().toLowerCase() === 'content-type' && content !== null &&
        /charset\s*=/i.test(content)) {
      return '';
    }
    if (!call(p.hasAttribute, n, 'charset')) return serializeChild(n);
    // A charset beside other attributes: those stay.
    const copy = call(p.cloneNode, n, false);
    call(p.removeAttribute, copy, 'charset');
    return call(p.hasAttributes, copy) ? call(p.outerHTML, copy) : '';
  };
  const serializeDeclaringUtf8 = (root) => {
    const out = [startTag(root)];
    let declared = false;
    for (const child of childrenOf(root)) {
      if (!declared && isHtmlElement(child, 'head')) {
        out.push(startTag(child), UTF8_DECLARATION);
        for (const c of childrenOf(child)) out.push(serializeHeadChild(c));
        out.push('</head>');
        declared = true;
        continue;
      }
      if (!declared && call(p.nodeType, child) === Node.ELEMENT_NODE) {
        // A document built without a head: a reader would make one here anyway.
        out.push('<head>' + UTF8_DECLARATION + '</head>');
        declared = true;
      }
      out.push(serializeChild(child));
    }
    if (!declared) out.push('<head>' + UTF8_DECLARATION + '</head>');
    out.push('</html>');
    return out.join('');
  };

  const ops = Object.assign(Object.create(null), {
    describe: (r) => describe(nodeOf(r.node), r.facts === undefined ? ALL : r.facts),
    items: (r) => membersOf(nodeOf(r.node), r.facts),
    named: (r) => named(nodeOf(r.node), r.name, r.otherwise, r.facts, r.inner),
    find: (r) => find(nodeOf(r.node), r.name, r.index),
    query: (r) => {
      const n = call(p.docQuery, document, String(r.selector));
      return n === null ? null : describe(n);
    },
    read: (r) => {
      const n = nodeOf(r.node);
      switch (r.what) {
        case 'innerHTML': return rawText(call(p.innerHTML, n));
        case 'innerText': return rawText(call(p.innerText, n));
        default: throw new Error(say.unknownProperty(r.what));
      }
    },
    setValue: (r) => {
      const n = nodeOf(r.node);
      const kind = expectKind(n, ['input', 'select', 'textarea']);
      call(fields[kind].setValue, n, r.value);
      return describe(n);
    },
    submit: (r) => {
      const n = nodeOf(r.node);
      expectKind(n, ['form']);
      call(p.formSubmit, n);
      return null;
    },
    renavigate: (r) => renavigate(String(r.kind), String(r.url)),
    setChecked: (r) => {
      const n = nodeOf(r.node);
      expectKind(n, ['input']);
      const type = call(p.inputType, n);
      if (type !== 'checkbox' && type !== 'radio') throw new Error(say.notCheckable(type));
      call(p.setChecked, n, r.checked === true);
      return describe(n);
    },
    setSelected: (r) => {
      const n = nodeOf(r.node);
      expectKind(n, ['option']);
      call(p.setSelected, n, r.selected === true);
      return describe(n);
    },
    click: (r) => {
      const n = nodeOf(r.node);
      const kind = expectKind(n, ['element', 'input', 'select', 'textarea', 'button', 'option', 'form', 'body']);
      if (call(p.matches, n, ':disabled')) throw new Error(say.disabled);
      refuseAnInvalidSubmission(n, kind);
      call(p.click, n);
      return null;
    },
    paste: (r) => {
      const n = nodeOf(r.node);
      if (r.where === 'replace') call(p.setInnerHTML, n, r.html);
      else call(p.insertHTML, n, r.where === 'start' ? 'afterbegin' : 'beforeend', r.html);
      return null;
    },
    load: (r) => {
      call(p.docOpen, document);
      call(p.docWrite, document, r.html);
      call(p.docClose, document);
      reset();
      return docId;
    },
    save: () => {
      const doctype = call(p.docDoctype, document);
      const root = call(p.docElement, document);
      const start = doctype ? call(p.serialize, new XMLSerializer(), doctype) : '';
      if (!root) return rawText(start);
      if (!isHtmlRoot(root)) return rawText(start + call(p.outerHTML, root));
      return rawText(start + serializeDeclaringUtf8(root));
    },
    ping: () => docId,
    // The text sent last, when it is still kept: itself when it holds a lone
    // surrogate, else only that it was well-formed.
    recheck: (r, kept) => {
      if (kept === null) return { kept: false };
      return hasLoneSurrogate(kept) ? { kept: true, text: kept } : { kept: true };
    },
  });

  // The page's own top navigations wait for the control's BeforeNavigate2 before
  // any request goes: the engine is refused, and renavigate makes the same one
  // again once it may go. A form's submission is noted (and announced, so that the
  // control knows it can be made again) as the engine builds its entries, for a
  // person's click, requestSubmit and submit() alike.
  let submitting = null;  // the last submit event's form and submitter
  let submitted = null;   // the submission noted last
  let renavigating = null;  // the undoing of a submission made again, until its entries are built
  let lastReplace = '';   // the last address the page went to in place of its entry
  const submission = (form, submitter) => {
    const proto = submitterProto(submitter);
    const own = (attr) => proto && submitter && call(p.hasAttribute, submitter, attr);
    const action = own('formaction') ? call(getter(proto, 'formAction'), submitter) : call(p.formAction, form);
    const method = own('formmethod') ? call(getter(proto, 'formMethod'), submitter) : call(p.formMethod, form);
    return { form, submitter, action, post: method === 'post' };
  };
  if (window === window.top) {
    // A newer engine builds the entries in a task after the submit event's, and more
    // than once: the submitter is known to them for half a second.
    window.addEventListener('submit', (event) => {
      if (!event.isTrusted) return;
      const was = submitting = { form: event.target, submitter: event.submitter };
      setTimeout(() => { if (submitting === was) submitting = null; }, 500);
    }, true);
    window.addEventListener('submit', (event) => {
      if (event.defaultPrevented) submitting = null;
    });
    window.addEventListener('formdata', (event) => {
      if (!event.isTrusted || !(event.target instanceof HTMLFormElement)) return;
      if (renavigating) {
        // Its entries may be built more than once, and in tasks of their own.
        const run = renavigating;
        if (!run.due) { run.due = true; setTimeout(run, 50); }
        return;
      }
      const form = event.target;
      submitted = submission(form, submitting && submitting.form === form ? submitting.submitter : null);
      console.debug(config.token + stringify({ e: WIRE.announce.submission, doc: docId, url: submitted.action,
                                               post: submitted.post }));
    }, true);
    if (g.navigation && typeof g.navigation.addEventListener === 'function') {
      g.navigation.addEventListener('navigate', (event) => {
        if (event.navigationType === 'replace') lastReplace = event.destination.url;
      });
    }
  }
  // The form's own submission again, its submitter's pair and choices carried over
  // for the moment: submit() fires no submit event, so the page's handlers, which
  // have run once, do not run twice.
  const resubmit = ({ form, submitter }) => {
    const undo = [];
    const proto = submitterProto(submitter);
    if (proto) {
      for (const [own, formAttr] of overrides) {
        if (!call(p.hasAttribute, submitter, own)) continue;
        const before = call(p.getAttribute, form, formAttr);
        call(p.setAttribute, form, formAttr, call(p.getAttribute, submitter, own));
        undo.push(() => before === null ? call(p.removeAttribute, form, formAttr)
                                        : call(p.setAttribute, form, formAttr, before));
      }
      const name = call(getter(proto, 'name'), submitter);
      if (name) {
        const image = proto === HTMLInputElement.prototype && call(p.inputType, submitter) === 'image';
        const pairs = image ? [[name + '.x', '0'], [name + '.y', '0']] : [[name, call(getter(proto, 'value'), submitter)]];
        for (const [n, v] of pairs.reverse()) {
          const hidden = call(p.createElement, document, 'input');
          call(p.setAttribute, hidden, 'type', 'hidden');
          call(p.setAttribute, hidden, 'name', n);
          call(fields.input.setValue, hidden, v);
          if (call(p.contains, form, submitter)) call(p.after, submitter, hidden);
          else call(p.append, form, hidden);
          undo.push(() => call(p.remove, hidden));
        }
      }
    }
    // A newer engine builds the entries in a task of its own: what stands in for the
    // submitter stays until they are built (or for a second at most).
    const done = () => {
      if (renavigating !== done) return;
      renavigating = null;
      for (const u of undo.reverse()) u();
    };
    renavigating = done;
    setTimeout(done, 1000);
    try {
      call(p.formSubmit, form);
    } catch (e) {
      done();
      throw e;
    }
  };
  const sameAction = (a, b, post) => {
    const strip = (u) => { const x = new URL(u); x.hash = ''; if (!post) x.search = ''; return x.href; };
    try { return strip(a) === strip(b); } catch (e) { return false; }
  };
  // 'form' when the form was submitted again, 'address' when the address was gone
  // to, 'lost' when neither is the navigation that was held.
  const renavigate = (kind, url) => {
    if (kind === 'form') {
      const s = submitted;
      if (s && call(p.isConnected, s.form) && sameAction(s.action, url, s.post)) {
        if (s.post) {
          resubmit(s);
          return 'form';
        }
      } else if (s && s.post) {
        return 'lost';
      }
    }
    if (lastReplace === url) p.replace(url); else p.assign(url);
    return 'address';
  };

  const announce = () => {
    const e = window === window.top ? WIRE.announce.document : WIRE.announce.frameDocument;
    console.debug(config.token + stringify({ e, doc: docId, url: location.href }));
  };
  // Only the engine's own load counts: a page can dispatch a 'load' of its own.
  if (window !== window.top) {
    let frameLoaded = false;
    window.addEventListener('load', (event) => {
      if (!event.isTrusted || event.target !== document || frameLoaded) return;
      frameLoaded = true;
      console.debug(config.token + stringify({ e: WIRE.announce.frameLoad, doc: docId, url: location.href }));
    });
  } else {
    // The engine's pageshow follows its load event in the same task, once the page's
    // own load handlers have run, and before the renderer lays the page out: the
    // navigation is complete then. A page restored from the history's cache shows
    // again without a load.
    let documentLoaded = false;
    window.addEventListener('pageshow', (event) => {
      if (!event.isTrusted || event.persisted || documentLoaded) return;
      documentLoaded = true;
      // The response's status, where the engine tells it (0 where it does not): an
      // HTTP error is the navigation's failure, and must be known before it ends.
      const entry = performance.getEntriesByType('navigation')[0];
      const status = entry && typeof entry.responseStatus === 'number' ? entry.responseStatus : 0;
      console.debug(config.token + stringify({ e: WIRE.announce.documentLoad, doc: docId, url: location.href, status }));
    });
  }

  Object.defineProperty(g, '__navorin', {
    value: Object.freeze({
      announce,
      docId: () => docId,
      call: (r) => {
        const kept = sent;
        sent = null;
        try {
          if (r.doc && r.doc !== docId) {
            // The bridge words the failure: it alone knows which call it was.
            return stringify({ ok: false, stale: true, doc: docId });
          }
          const op = ops[r.op];
          if (!op) throw new Error(say.unknownOperation(r.op));
          const value = op(r, kept);
          if (value !== null && typeof value === 'object' && RAW in value) {
            const text = value[RAW];
            if (r.exact === true && hasLoneSurrogate(text)) return stringify({ ok: true, value: text, doc: docId });
            if (r.exact !== true) keepSent(text);
            return [stringify({ ok: true, value: null, raw: true, doc: docId }), text];
          }
          return stringify({ ok: true, value: value === undefined ? null : value, doc: docId });
        } catch (e) {
          const message = (e && typeof e.message === 'string') ? e.message : String(e);
          return stringify({ ok: false, error: message, name: (e && e.name) || 'Error', doc: docId });
        }
      },
    }),
  });
  announce();
})
