;;;; text.lsp -- output helpers: articles, plain-English lists, wrapping

(defparameter *line-width* 64
  "Messages are wrapped to this many columns.")

(defun vowel-start-p (word)
  "True when WORD begins with a vowel (so it takes \"an\", not \"a\")."
  (and (plusp (length word))
       (find (char-downcase (char word 0)) "aeiou")))

;;; This replaces the plain ITEM-LABEL of world.lsp when text.lsp is
;;; loaded after it: messages then read "an oak chest" instead of
;;; "oak chest".  Callers that want the bare name pass NIL.
(defun item-label (object &optional (article t))
  "The name of OBJECT, with an indefinite article unless ARTICLE is NIL."
  (let ((name (second (object-entry object))))
    (cond ((not article) name)
          ((vowel-start-p name) (concatenate 'string "an " name))
          (t (concatenate 'string "a " name)))))

(defun english-list (words)
  "Join WORDS the way a person would: \"a, b and c\" (or \"nothing\")."
  (cond ((null words) "nothing")
        ((null (rest words)) (first words))
        ((null (cddr words))
         (format nil "~A and ~A" (first words) (second words)))
        (t (format nil "~A, ~A" (first words) (english-list (rest words))))))

(defun wrap-text (text &optional (width *line-width*))
  "Break TEXT into a list of lines of at most WIDTH characters.
Lines are broken at blanks where possible; a word longer than WIDTH
is cut (no hyphen is added)."
  (let ((lines '())
        (start 0))
    (loop while (> (- (length text) start) width)
          do (let* ((limit (+ start width))
                    (blank (position #\Space text :start start :end limit
                                                  :from-end t)))
               (push (subseq text start (or blank limit)) lines)
               (setf start (if blank (1+ blank) limit))))
    (push (subseq text start) lines)
    (nreverse lines)))

(defun print-wrapped (text)
  "Print TEXT wrapped to *LINE-WIDTH* columns."
  (dolist (line (wrap-text text))
    (format t "~A~%" line)))
